#pragma once

#include "models/producto.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QStringMatcher;
struct ProductoRow;

// Texts one after the other in one buffer, each ended by a NUL, with where each begins (the
// buffer's end last): a search is one scan of contiguous text.
struct TextColumn {
    QString text;
    std::vector<uint32_t> starts{0};

    size_t size() const { return starts.size() - 1; }
    QStringView at(size_t i) const
    {
        return QStringView(text).mid(qsizetype(starts[i]), qsizetype(starts[i + 1] - starts[i] - 1));
    }
    void append(QStringView value);
    // The same for a text given as valid UTF-8 (as the store hands it over), converted in place.
    void appendUtf8(QByteArrayView utf8);
    void reserve(size_t texts, qsizetype characters);
    // The positions whose text holds the matcher's pattern, ascending, each once.
    std::vector<uint32_t> find(const QStringMatcher &matcher) const;
};

// The products of the store at one moment, kept compact and never changed: the numbers, flags and
// repeated texts (categories, cost currencies, cost kinds, as indices into a table of each text
// once) in one fixed-size record a product, and the other texts (id, barcode, name) each in one
// shared buffer. producto() makes the whole record where a caller needs one.
//
// Both pages search it with find() and list its categories(): the texts find() scans (the names
// lower-cased, the barcodes as stored and lower-cased) and the category list are made once, at
// the first call, and kept with the snapshot.
class ProductSnapshot final {
public:
    class Builder;

    // What the pages search, made from the products at the first call of search().
    struct Search {
        TextColumn loweredNames;
        const TextColumn *loweredCodes = nullptr; // the barcodes themselves where none holds capitals
        std::bitset<65536> codeChars;             // every character of every barcode as stored
        std::bitset<65536> loweredCodeChars;      // and lowered
        // Whether a barcode as stored (lowered) may hold `text`: every character of it is in one.
        bool codesMayHold(QStringView text) const { return allIn(codeChars, text); }
        bool loweredCodesMayHold(QStringView text) const { return allIn(loweredCodeChars, text); }
        // The positions whose lowered name, or whose text in `codes` (none: names only), holds
        // the matcher's pattern: in store order, each once.
        std::vector<uint32_t> find(const QStringMatcher &matcher, const TextColumn *codes) const;

    private:
        friend class ProductSnapshot;
        static bool allIn(const std::bitset<65536> &chars, QStringView text);
        TextColumn _ownLoweredCodes;
    };

    ProductSnapshot();
    ~ProductSnapshot();
    ProductSnapshot(const ProductSnapshot &) = delete;
    ProductSnapshot &operator=(const ProductSnapshot &) = delete;

    // Made from whole records, in the order given.
    static std::shared_ptr<const ProductSnapshot> of(const std::vector<Producto> &productos);

    size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }

    // The whole record of the product at `i`, and of all of them in order.
    Producto producto(size_t i) const;
    std::vector<Producto> productos() const;

    // The fields the pages read for every product, without making the whole record.
    std::optional<int64_t> localId(size_t i) const;
    QStringView id(size_t i) const { return _ids.at(i); }
    QStringView codigoBarras(size_t i) const { return _codes.at(i); }
    QStringView nombre(size_t i) const { return _names.at(i); }
    int64_t stockLocal(size_t i) const { return _records[i].stockLocal; }
    double precioDolar(size_t i) const { return _records[i].precioDolar; }
    double precioCompra(size_t i) const { return _records[i].precioCompra; }
    const QString &divisaCosto(size_t i) const { return text(_records[i].divisaCosto); }
    // The category's index in the table of repeated texts (see text()) and its text.
    uint32_t categoriaIndex(size_t i) const { return _records[i].categoria; }
    const QString &categoria(size_t i) const { return text(_records[i].categoria); }
    // The category, or "General" when it is empty (Producto::effectiveCategoria).
    const QString &effectiveCategoria(size_t i) const;
    // The table of repeated texts: its size and each text.
    size_t textCount() const { return _pool->size(); }
    const QString &text(uint32_t index) const { return (*_pool)[index]; }

    // Where the product with this store id lies (the products in ascending store id), and where
    // the first one with this id lies, looking through.
    std::optional<size_t> positionOfLocalId(int64_t localId) const;
    // Where a product with this store id lies or would lie: the first with a store id not below it.
    size_t lowerBound(int64_t localId) const;
    std::optional<size_t> positionOfId(QStringView id) const;
    // Where `producto` lies: found by its store id (and the same id there) at once, else looked
    // for by its id.
    std::optional<size_t> positionOf(const Producto &producto) const;

    // Each distinct effective category once, in order of first appearance; made at the first call
    // of either and kept, as search() is.
    const QStringList &categories() const;
    // The position in categories() of the product's effective category.
    int categoryPosition(size_t i) const { return categoryIndex().ofText[_records[i].categoria]; }

    // Which barcodes find() compares: as stored (a query is lower case, so capitals in a barcode
    // never match), or lowered.
    enum class Codes { asStored, lowered };
    // The positions of the products whose lowered name, or whose barcode as `codes` says, holds
    // `query` as given (it is not lowered here): in store order, each once; every product for an
    // empty query.
    std::vector<uint32_t> find(QStringView query, Codes codes) const;

    // The barcodes as stored, in order.
    const TextColumn &codigos() const { return _codes; }
    // The texts find() searches; made at the first call (the program's one thread calls it).
    const Search &search() const;

private:
    struct Record {
        int64_t localId = 0;
        double precioDolar = 0;
        double precioCompra = 0;
        int64_t stockLocal = 0;
        int64_t alertaMinima = 0;
        double precioMayorDolar = 0;
        double gananciaDetal = 0;
        double gananciaMayor = 0;
        int64_t unidadesPorBulto = 0;
        double costoBulto = 0;
        uint32_t categoria = 0;
        uint32_t divisaCosto = 0;
        uint32_t ingresoCostoTipo = 0;
        uint8_t flags = 0;
    };
    enum Flag : uint8_t { kHasLocalId = 1, kSincronizado = 2, kExentoIva = 4 };

    std::vector<Record> _records;
    TextColumn _ids;
    TextColumn _codes;
    TextColumn _names;
    std::shared_ptr<const std::vector<QString>> _pool;
    mutable std::unique_ptr<Search> _search;
    struct Categories {
        QStringList names;
        std::vector<int> ofText; // by index in the table of repeated texts: a position in `names`
    };
    const Categories &categoryIndex() const { return _categories ? *_categories : makeCategories(); }
    const Categories &makeCategories() const;
    mutable std::unique_ptr<Categories> _categories;
};

// Makes a snapshot a product at a time: from records, or taking products over unchanged from the
// snapshot it started from (which keeps that snapshot's table of repeated texts, so the indices
// stay valid).
class ProductSnapshot::Builder final {
public:
    explicit Builder(std::shared_ptr<const ProductSnapshot> from = {});
    void reserve(size_t products);
    void add(const Producto &producto);
    // The same from a product's row as the store read it, its texts converted straight into the
    // snapshot's buffers (a repeated text once).
    void add(const ProductoRow &row);
    // The products [first, end) of the snapshot the builder started from, unchanged.
    void addFrom(size_t first, size_t end);
    size_t size() const { return _made->_records.size(); }
    std::optional<int64_t> lastLocalId() const;
    std::shared_ptr<const ProductSnapshot> finish();

private:
    // The fixed-size part of a product's record, its texts given as their indices in the pool.
    static Record recordOf(const Producto &p, uint32_t categoria, uint32_t divisaCosto, uint32_t ingresoCostoTipo);
    uint32_t intern(const QString &text);
    // The index of the text of these UTF-8 bytes, or of `absent` (a NULL column's read-as text)
    // when none; `nullIndex` keeps the latter's index once known.
    uint32_t intern(const std::optional<QByteArrayView> &utf8, const QString &absent,
                    std::optional<uint32_t> &nullIndex);

    std::shared_ptr<const ProductSnapshot> _from;
    std::unique_ptr<ProductSnapshot> _made;
    std::vector<QString> _pool;
    QHash<QString, uint32_t> _poolIndex;
    // The same by UTF-8 bytes, made at the first row; hashed by FNV-1a, which for these short
    // texts is several times cheaper than QHash's hash.
    struct Utf8Hash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const;
    };
    std::unordered_map<std::string, uint32_t, Utf8Hash, std::equal_to<>> _poolUtf8Index;
    std::array<std::optional<uint32_t>, 3> _nullTexts; // the read-as texts' indices: categoria, divisaCosto, tipo
    bool _poolGrew = false;
};
