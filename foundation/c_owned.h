#pragma once

#include <memory>
#include <type_traits>

namespace tolvin
{
/** Sole ownership of an object of a C library that its function `release`
    frees (OpenSSL's X509_free, BIO_free_all ...); frees nothing when empty. */
template <typename T, void (*release) (T*)>
using COwned = std::unique_ptr<T, std::integral_constant<decltype (release), release>>;
} // namespace tolvin
