// The ordering keys of one file as the verdict cache stores them: the 16-byte fingerprint,
// followed by the 16-byte whole hash where one says more than the fingerprint.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "finder/ordering.h"

namespace lanjing {

struct StoredKeys {
    static constexpr std::size_t kDigestBytes = 16;
    std::array<unsigned char, 2 * kDigestBytes> bytes{};
    std::size_t length = 0;  // 0: no fingerprint is known
    bool operator==(const StoredKeys& other) const;
    bool operator<(const StoredKeys& other) const;
};

StoredKeys storedKeys(const ContentKeys& keys);

// The keys of a file of the given size from stored bytes; none are known when the bytes are not
// in the stored form.
ContentKeys contentKeys(const unsigned char* bytes, std::size_t length, std::int64_t size);

}  // namespace lanjing
