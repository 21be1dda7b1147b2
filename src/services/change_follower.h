#pragma once

#include <algorithm>
#include <cstddef>

// How a copy of the products kept in memory follows the store's change marks
// (ObjectStore::productosChangedSince): it reads again only the products written since, one by
// one, unless the store cannot tell which (`everything`) or so many were written that one whole
// read costs less. The product catalogue and the LAN server's kept catalogue JSON both follow it.
namespace ChangeFollower {

// Up to this many written products are always read one by one; beyond it, up to one in
// kWholeReadShare of the products kept.
inline constexpr size_t kAlwaysSingly = 256;
inline constexpr size_t kWholeReadShare = 8;

// Whether a copy of `kept` products in which `changed` were written since its mark is read again
// whole rather than product by product.
constexpr bool readsWhole(bool everything, size_t changed, size_t kept)
{
    return everything || changed > std::max(kAlwaysSingly, kept / kWholeReadShare);
}

} // namespace ChangeFollower
