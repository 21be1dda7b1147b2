/*
 * Keeps products in compact columns: one fixed record per product, three TextColumns in which each
 * product's id, barcode and name lie end to end with a NUL after each, and a pool of the repeated
 * texts (category, cost currency, cost entry type) that records name by index. A Builder fills a
 * new snapshot product by product, or by copying runs of records and texts from the snapshot it
 * starts from. Copied records keep their pool indices, so the builder's pool begins as a copy of
 * that snapshot's pool. Searching lowers names and barcodes on the first search and keeps the
 * result with the snapshot; the category list is kept the same way.
 */
#include "services/product_snapshot.h"

#include "platform/object_store.h"

#include <QStringMatcher>

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>

namespace {
// Appends texts [first, end) of `from` to `to` as one block of characters, then rebases their
// starts. The last start of `to` equals its text size, so it is popped and then pushed again as
// the first shifted start. Example: `to` is 10 characters long and `from` has starts 0, 5, 12, 20;
// copying texts 1 and 2 appends characters 5 to 19 and pushes 10, 17 and 25.
void appendColumn(TextColumn &to, const TextColumn &from, size_t first, size_t end)
{
    // For an empty range, nothing is appended and the starts stay as they are.
    if (first >= end)
        return;
    const uint32_t begin = from.starts[first];
    const auto shift = int64_t(to.text.size()) - int64_t(begin);
    to.text.append(QStringView(from.text).mid(qsizetype(begin), qsizetype(from.starts[end] - begin)));
    to.starts.pop_back();
    for (size_t i = first; i <= end; ++i)
        to.starts.push_back(uint32_t(int64_t(from.starts[i]) + shift));
}
} // namespace

// Text i spans starts[i] up to starts[i + 1], and its NUL is last, so the end pushed here is also
// where the next text will start.
void TextColumn::append(QStringView value)
{
    text.append(value);
    text.append(QChar(u'\0'));
    starts.push_back(uint32_t(text.size()));
}

void TextColumn::appendUtf8(QByteArrayView utf8)
{
    // A UTF-16 text has at most as many code units as its UTF-8 form has bytes.
    const qsizetype at = text.size();
    // The extra unit holds the NUL. The text is shrunk to what was actually written once decoding
    // is done.
    text.resize(at + utf8.size() + 1);
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + at;
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    const unsigned char *end = in + utf8.size();
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
            continue;
        }
        // Valid UTF-8: the lead byte says how many continuation bytes follow.
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        // The lead keeps its low 5, 4 or 3 bits. Example: for the bytes 0xC3 0xA9, more is 1, the
        // lead gives 0x03, and (0x03 << 6) | 0x29 is 0xE9.
        char32_t code = lead & (0x3F >> more);
        // A sequence cut short by the end of the input takes only the bytes that are there; the
        // outer loop then stops, since `in` has passed `end`.
        for (int i = 1; i <= more && in + i < end; ++i)
            code = (code << 6) | (in[i] & 0x3F);
        in += more + 1;
        // A code point above 0xFFFF becomes a surrogate pair. Example: 0x1F600 minus 0x10000 is
        // 0xF600; its high ten bits, 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
        if (code >= 0x10000) {
            *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
    *out++ = u'\0';
    // The length counts the NUL just written, so the start pushed next lies past it, as in append.
    text.resize(qsizetype(out - reinterpret_cast<const char16_t *>(text.constData())));
    starts.push_back(uint32_t(text.size()));
}

// starts keeps one entry beyond the texts, hence the + 1. `characters` should include one NUL per
// text.
void TextColumn::reserve(size_t texts, qsizetype characters)
{
    starts.reserve(texts + 1);
    text.reserve(characters);
}

// Returns the positions of the texts that contain the pattern, in ascending order and each once.
// It runs one matcher over the whole buffer rather than text by text.
std::vector<uint32_t> TextColumn::find(const QStringMatcher &matcher) const
{
    std::vector<uint32_t> found;
    const qsizetype length = matcher.pattern().size();
    qsizetype from = 0;
    size_t position = 0;
    for (qsizetype at = matcher.indexIn(text, from); at >= 0; at = matcher.indexIn(text, from)) {
        // The text the match begins in (positions only move forward), and whether it ends there:
        // a match across a NUL into the next text does not count.
        while (starts[position + 1] <= uint32_t(at))
            ++position;
        // Example: texts "ab" and "cd" lie as "ab\0cd\0" with starts 0, 3, 6. A match of "ab" at 0
        // ends at 2, which is below 3, so text 0 counts.
        if (at + length < qsizetype(starts[position + 1])) {
            found.push_back(static_cast<uint32_t>(position));
            // Resuming at the next text's start lists a text with several hits only once and keeps
            // the result sorted.
            from = starts[position + 1]; // each text once
        } else {
            // A match that runs across a NUL moves on by one character only, so a real match
            // starting inside it is still found.
            from = at + 1;
        }
    }
    return found;
}

// Tests whether every UTF-16 unit of `text` is in `chars`; the 65536 bits cover every possible
// unit value.
bool ProductSnapshot::Search::allIn(const std::bitset<65536> &chars, QStringView text)
{
    for (const QChar c : text)
        if (!chars.test(c.unicode()))
            return false;
    return true;
}

// Name hits and code hits both come out ascending, so set_union merges them into one ascending
// list, and a product found both ways appears once.
std::vector<uint32_t> ProductSnapshot::Search::find(const QStringMatcher &matcher, const TextColumn *codes) const
{
    std::vector<uint32_t> byName = loweredNames.find(matcher);
    if (!codes)
        return byName;
    const std::vector<uint32_t> byCode = codes->find(matcher);
    std::vector<uint32_t> both;
    both.reserve(byName.size() + byCode.size());
    std::set_union(byName.begin(), byName.end(), byCode.begin(), byCode.end(), std::back_inserter(both));
    return both;
}

// Starts with an empty shared pool; Builder::finish sets the pool of each snapshot it makes.
ProductSnapshot::ProductSnapshot() : _pool(std::make_shared<const std::vector<QString>>()) {}

ProductSnapshot::~ProductSnapshot() = default;

// Has no snapshot to start from, so every text goes into a new pool.
std::shared_ptr<const ProductSnapshot> ProductSnapshot::of(const std::vector<Producto> &productos)
{
    Builder builder;
    builder.reserve(productos.size());
    for (const Producto &p : productos)
        builder.add(p);
    return builder.finish();
}

// Rebuilds a full Producto: the column texts are copied into new strings, the pooled texts are
// read by index, and the flag bits become the booleans.
Producto ProductSnapshot::producto(size_t i) const
{
    const Record &r = _records[i];
    return Producto{.localId = localId(i),
                    .id = id(i).toString(),
                    .codigoBarras = codigoBarras(i).toString(),
                    .nombre = nombre(i).toString(),
                    .precioDolar = r.precioDolar,
                    .precioCompra = r.precioCompra,
                    .stockLocal = r.stockLocal,
                    .sincronizado = (r.flags & kSincronizado) != 0,
                    .exentoIva = (r.flags & kExentoIva) != 0,
                    .alertaMinima = r.alertaMinima,
                    .precioMayorDolar = r.precioMayorDolar,
                    .gananciaDetal = r.gananciaDetal,
                    .gananciaMayor = r.gananciaMayor,
                    .divisaCosto = text(r.divisaCosto),
                    .ingresoCostoTipo = text(r.ingresoCostoTipo),
                    .unidadesPorBulto = r.unidadesPorBulto,
                    .costoBulto = r.costoBulto,
                    .categoria = text(r.categoria)};
}

std::vector<Producto> ProductSnapshot::productos() const
{
    std::vector<Producto> all;
    all.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        all.push_back(producto(i));
    return all;
}

// A record without a store id holds 0 in that field; only the kHasLocalId bit tells it apart from
// a real id of 0.
std::optional<int64_t> ProductSnapshot::localId(size_t i) const
{
    const Record &r = _records[i];
    return (r.flags & kHasLocalId) ? std::optional<int64_t>(r.localId) : std::nullopt;
}

const QString &ProductSnapshot::effectiveCategoria(size_t i) const
{
    const QString &categoria = this->categoria(i);
    return categoria.isEmpty() ? Producto::kCategoriaGeneral : categoria;
}

// Gives the first position whose store id is not below `localId`. The binary search holds only
// while the records are in ascending store id.
size_t ProductSnapshot::lowerBound(int64_t localId) const
{
    // A product without a store id sorts first.
    const auto at = std::lower_bound(_records.begin(), _records.end(), localId, [](const Record &r, int64_t id) {
        return ((r.flags & kHasLocalId) ? r.localId : std::numeric_limits<int64_t>::min()) < id;
    });
    return size_t(at - _records.begin());
}

std::optional<size_t> ProductSnapshot::positionOfLocalId(int64_t localId) const
{
    // The store gives out its ids in order, and a shop seldom deletes: where an unbroken run of
    // ids ending at the last product would put this one is looked at first, one record read in
    // place of a search through the whole list.
    if (!_records.empty() && (_records.back().flags & kHasLocalId) && localId <= _records.back().localId) {
        // `localId` is at most the last id here, so the unsigned difference cannot wrap. Example:
        // with 100 records and the last one holding id 150, id 140 gives back = 10 and at = 89,
        // which is where it sits if ids 51 to 150 are all present.
        const uint64_t back = uint64_t(_records.back().localId) - uint64_t(localId);
        if (back < _records.size()) {
            const size_t at = _records.size() - 1 - size_t(back);
            const Record &guess = _records[at];
            // The first with the id, as the search finds it.
            const bool first = at == 0 || !(_records[at - 1].flags & kHasLocalId) || _records[at - 1].localId < localId;
            // With duplicate ids, the guess is taken only when it is the first of them, so both
            // routes return the same position.
            if ((guess.flags & kHasLocalId) && guess.localId == localId && first)
                return at;
        }
    }
    // When the guess misses, the binary search decides; an id above the last one lands at size()
    // and gives nullopt.
    const size_t at = lowerBound(localId);
    if (at == size() || !(_records[at].flags & kHasLocalId) || _records[at].localId != localId)
        return std::nullopt;
    return at;
}

// Scans linearly, since the records are ordered by store id, not by id text.
std::optional<size_t> ProductSnapshot::positionOfId(QStringView id) const
{
    for (size_t i = 0; i < size(); ++i)
        if (this->id(i) == id)
            return i;
    return std::nullopt;
}

// A hit by store id counts only if its id text matches as well; otherwise, or when there is no
// store id, the id text is searched for.
std::optional<size_t> ProductSnapshot::positionOf(const Producto &producto) const
{
    if (producto.localId)
        if (const std::optional<size_t> at = positionOfLocalId(*producto.localId); at && id(*at) == producto.id)
            return at;
    return positionOfId(producto.id);
}

// Builds the categories in order of first appearance, with ofText mapping each pool index to a
// category position, so a product's category is one array read through its record.
const ProductSnapshot::Categories &ProductSnapshot::makeCategories() const
{
    auto made = std::make_unique<Categories>();
    // Each kept text is looked at once, at its first product: -1 until then.
    made->ofText.assign(textCount(), -1);
    QHash<QString, int> positions;
    for (size_t i = 0; i < size(); ++i) {
        // Products sharing a pooled text share this entry, so the lookup below runs once per
        // distinct text, not once per product.
        int &position = made->ofText[_records[i].categoria];
        if (position >= 0)
            continue;
        const QString &categoria = effectiveCategoria(i);
        // Keyed by the effective name, so two pooled texts naming the same category get one
        // position.
        const auto kept = positions.constFind(categoria);
        if (kept != positions.cend()) {
            position = *kept; // "" and "General" are one category
            continue;
        }
        position = int(made->names.size());
        positions.insert(categoria, position);
        made->names << categoria;
    }
    _categories = std::move(made);
    return *_categories;
}

const QStringList &ProductSnapshot::categories() const { return categoryIndex().names; }

// Returns the positions of matching products in ascending order; an empty query gives every
// position from 0 to size() - 1.
std::vector<uint32_t> ProductSnapshot::find(QStringView query, Codes codes) const
{
    if (query.isEmpty()) {
        std::vector<uint32_t> every(size());
        std::iota(every.begin(), every.end(), 0u);
        return every;
    }
    // A query holding a character that no barcode holds can only match names.
    const Search &s = search();
    const TextColumn *column = nullptr;
    // With any other `codes`, or when the query holds a character the chosen codes lack, column
    // stays null and only names are searched.
    if (codes == Codes::asStored && s.codesMayHold(query))
        column = &_codes;
    else if (codes == Codes::lowered && s.loweredCodesMayHold(query))
        column = s.loweredCodes;
    return s.find(QStringMatcher(query), column); // the query's skip table, made once per search
}

const ProductSnapshot::Search &ProductSnapshot::search() const
{
    if (_search)
        return *_search;
    auto search = std::make_unique<Search>();
    search->loweredNames.reserve(size(), _names.text.size());
    // The matcher built in find is case-sensitive by default, so only a query already in lower
    // case can match these lowered names.
    for (size_t i = 0; i < size(); ++i)
        search->loweredNames.append(nombre(i).toString().toLower());
    bool capitals = false;
    for (size_t i = 0; i < size(); ++i)
        for (const QChar c : codigoBarras(i)) {
            search->codeChars.set(c.unicode());
            // A surrogate may be half of a capital: lowered whole to be safe.
            capitals = capitals || c.toLower() != c || c.isSurrogate();
        }
    // When lowering changes no barcode, loweredCodes points at _codes itself and no copy is made.
    if (capitals) {
        search->_ownLoweredCodes.reserve(size(), _codes.text.size());
        for (size_t i = 0; i < size(); ++i) {
            const QString lowered = codigoBarras(i).toString().toLower();
            for (const QChar c : lowered)
                search->loweredCodeChars.set(c.unicode());
            search->_ownLoweredCodes.append(lowered);
        }
        search->loweredCodes = &search->_ownLoweredCodes;
    } else {
        search->loweredCodes = &_codes;
        search->loweredCodeChars = search->codeChars;
    }
    _search = std::move(search);
    return *_search;
}

// Copies the previous pool in the same order and indexes it, so records copied by addFrom keep
// pool indices that still name the same texts.
ProductSnapshot::Builder::Builder(std::shared_ptr<const ProductSnapshot> from)
    : _from(std::move(from)), _made(new ProductSnapshot)
{
    if (!_from)
        return;
    _pool = *_from->_pool;
    _poolIndex.reserve(qsizetype(_pool.size()));
    for (size_t i = 0; i < _pool.size(); ++i)
        _poolIndex.insert(_pool[i], uint32_t(i));
}

// Each character count includes one NUL per text: 36 + 1, 13 + 1 and 30 + 1.
void ProductSnapshot::Builder::reserve(size_t products)
{
    // About the texts of a product in the stores seen: a UUID, a barcode of 13 and a name of 30.
    _made->_records.reserve(products);
    _made->_ids.reserve(products, qsizetype(products * 37));
    _made->_codes.reserve(products, qsizetype(products * 14));
    _made->_names.reserve(products, qsizetype(products * 31));
}

// Gives the pool index of `text`, adding the text at the end the first time it is seen; _poolGrew
// records that the pool now differs from the one it was copied from.
uint32_t ProductSnapshot::Builder::intern(const QString &text)
{
    if (const auto kept = _poolIndex.constFind(text); kept != _poolIndex.cend())
        return *kept;
    const auto index = uint32_t(_pool.size());
    _pool.push_back(text);
    _poolIndex.insert(text, index);
    _poolGrew = true;
    return index;
}

// A missing store id is stored as 0, with kHasLocalId left clear.
ProductSnapshot::Record ProductSnapshot::Builder::recordOf(const Producto &p, uint32_t categoria, uint32_t divisaCosto,
                                                           uint32_t ingresoCostoTipo)
{
    return Record{.localId = p.localId.value_or(0),
                  .precioDolar = p.precioDolar,
                  .precioCompra = p.precioCompra,
                  .stockLocal = p.stockLocal,
                  .alertaMinima = p.alertaMinima,
                  .precioMayorDolar = p.precioMayorDolar,
                  .gananciaDetal = p.gananciaDetal,
                  .gananciaMayor = p.gananciaMayor,
                  .unidadesPorBulto = p.unidadesPorBulto,
                  .costoBulto = p.costoBulto,
                  .categoria = categoria,
                  .divisaCosto = divisaCosto,
                  .ingresoCostoTipo = ingresoCostoTipo,
                  .flags = uint8_t((p.localId ? kHasLocalId : 0) | (p.sincronizado ? kSincronizado : 0) |
                                   (p.exentoIva ? kExentoIva : 0))};
}

void ProductSnapshot::Builder::add(const Producto &p)
{
    // In this order: the pool takes the texts as they come.
    const uint32_t categoria = intern(p.categoria);
    const uint32_t divisaCosto = intern(p.divisaCosto);
    _made->_records.push_back(recordOf(p, categoria, divisaCosto, intern(p.ingresoCostoTipo)));
    _made->_ids.append(p.id);
    _made->_codes.append(p.codigoBarras);
    _made->_names.append(p.nombre);
}

// 64-bit FNV-1a over the bytes, so the UTF-8 index can be looked up with a string_view.
size_t ProductSnapshot::Builder::Utf8Hash::operator()(std::string_view bytes) const
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return size_t(hash);
}

// Without bytes, the record's own text is used; it is interned once per builder and remembered in
// `nullIndex`.
uint32_t ProductSnapshot::Builder::intern(const std::optional<QByteArrayView> &utf8, const QString &absent,
                                          std::optional<uint32_t> &nullIndex)
{
    if (!utf8) {
        if (!nullIndex)
            nullIndex = intern(absent);
        return *nullIndex;
    }
    // The UTF-8 index is built from the whole pool on first use. A text pooled later from a
    // QString is absent from it, but a miss only costs a conversion: intern(QString) still finds
    // the text and returns the same index.
    if (_poolUtf8Index.empty())
        for (size_t i = 0; i < _pool.size(); ++i)
            _poolUtf8Index.emplace(_pool[i].toStdString(), uint32_t(i));
    // Looked up by the bytes as they are, without a copy.
    const std::string_view bytes(utf8->data(), size_t(utf8->size()));
    if (const auto kept = _poolUtf8Index.find(bytes); kept != _poolUtf8Index.end())
        return kept->second;
    // A leading BOM is content, as in a record read.
    TextColumn converted;
    converted.appendUtf8(*utf8);
    // The text is converted through a one-text TextColumn, and its only text is taken.
    const uint32_t index = intern(converted.at(0).toString());
    _poolUtf8Index.emplace(std::string(bytes), index);
    return index;
}

// Where the row gives UTF-8 bytes, a pooled text that is already known costs only a hash lookup,
// and id, barcode and name are decoded straight into their columns.
void ProductSnapshot::Builder::add(const ProductoRow &row)
{
    const Producto &p = row.record;
    // In this order: the pool takes the texts as they come.
    const uint32_t categoria = intern(row.texts[ProductoRow::kCategoria], p.categoria, _nullTexts[0]);
    const uint32_t divisaCosto = intern(row.texts[ProductoRow::kDivisaCosto], p.divisaCosto, _nullTexts[1]);
    const uint32_t ingresoCostoTipo =
        intern(row.texts[ProductoRow::kIngresoCostoTipo], p.ingresoCostoTipo, _nullTexts[2]);
    _made->_records.push_back(recordOf(p, categoria, divisaCosto, ingresoCostoTipo));
    const std::pair<TextColumn *, ProductoRow::Text> columns[] = {{&_made->_ids, ProductoRow::kId},
                                                                  {&_made->_codes, ProductoRow::kCodigoBarras},
                                                                  {&_made->_names, ProductoRow::kNombre}};
    // Gives the record's own text for each column's slot, used when the row has no bytes for it.
    const QString *absent[] = {&p.id, &p.codigoBarras, &p.nombre};
    for (size_t i = 0; i < std::size(columns); ++i) {
        if (const std::optional<QByteArrayView> &utf8 = row.texts[columns[i].second])
            columns[i].first->appendUtf8(*utf8);
        else
            columns[i].first->append(*absent[i]);
    }
}

// Copies products [first, end) of the previous snapshot unchanged: the records as they are, pool
// indices included, and their texts as blocks. Nothing is added without a previous snapshot or for
// an empty range.
void ProductSnapshot::Builder::addFrom(size_t first, size_t end)
{
    if (!_from || first >= end)
        return;
    _made->_records.insert(_made->_records.end(), _from->_records.begin() + ptrdiff_t(first),
                           _from->_records.begin() + ptrdiff_t(end));
    appendColumn(_made->_ids, _from->_ids, first, end);
    appendColumn(_made->_codes, _from->_codes, first, end);
    appendColumn(_made->_names, _from->_names, first, end);
}

std::optional<int64_t> ProductSnapshot::Builder::lastLocalId() const
{
    // Gives nullopt both when nothing has been added yet and when the last product added has no
    // store id.
    return _made->empty() ? std::nullopt : _made->localId(_made->size() - 1);
}

// Trims spare capacity and releases the snapshot, after which the builder holds none, so it must
// be called only once.
std::shared_ptr<const ProductSnapshot> ProductSnapshot::Builder::finish()
{
    ProductSnapshot &made = *_made;
    made._records.shrink_to_fit();
    for (TextColumn *column : {&made._ids, &made._codes, &made._names}) {
        column->text.squeeze();
        column->starts.shrink_to_fit();
    }
    // With no new text, the new snapshot shares the previous pool rather than holding a copy;
    // their indices agree because the copy began identical.
    if (_from && !_poolGrew)
        made._pool = _from->_pool;
    else
        made._pool = std::make_shared<const std::vector<QString>>(std::move(_pool));
    return std::shared_ptr<const ProductSnapshot>(_made.release());
}
