/*
 * Converts a file's ordering keys to and from the bytes the verdict cache stores: a 16-byte
 * fingerprint, then a 16-byte whole hash only when it differs. Comparisons use only the first
 * length bytes, so stored keys sort and group consistently.
 */
#include "finder/stored_keys.h"

#include <algorithm>

namespace lanjing {

namespace {

// Little-endian, low half first: low 0x0102 puts 0x02 in bytes[0] and 0x01 in bytes[1].
void putDigest(unsigned char* bytes, const ContentKeys::Digest& digest) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(digest.low >> (8 * i));
        bytes[8 + i] = static_cast<unsigned char>(digest.high >> (8 * i));
    }
}

// Exact inverse of putDigest, so a stored digest reads back unchanged.
ContentKeys::Digest takeDigest(const unsigned char* bytes) {
    ContentKeys::Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest.low |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        digest.high |= static_cast<std::uint64_t>(bytes[8 + i]) << (8 * i);
    }
    return digest;
}

}  // namespace

bool StoredKeys::operator==(const StoredKeys& other) const {
    return length == other.length && std::equal(bytes.begin(), bytes.begin() + length, other.bytes.begin());
}

// A shorter key that is a prefix sorts first, so a fingerprint alone precedes the same fingerprint
// with a whole hash.
bool StoredKeys::operator<(const StoredKeys& other) const {
    return std::lexicographical_compare(bytes.begin(), bytes.begin() + length, other.bytes.begin(),
                                        other.bytes.begin() + other.length);
}

StoredKeys storedKeys(const ContentKeys& keys) {
    StoredKeys stored;
    // Length stays 0, which bindKeys writes as NULL.
    if (!keys.fingerprintKnown) return stored;
    putDigest(stored.bytes.data(), keys.fingerprint);
    stored.length = StoredKeys::kDigestBytes;
    // The whole hash only where it says more than the fingerprint.
    if (keys.wholeKnown && !(keys.whole == keys.fingerprint)) {
        putDigest(stored.bytes.data() + StoredKeys::kDigestBytes, keys.whole);
        stored.length = 2 * StoredKeys::kDigestBytes;
    }
    return stored;
}

ContentKeys contentKeys(const unsigned char* bytes, std::size_t length, std::int64_t size) {
    ContentKeys keys;
    // Null bytes, or any length but 16 or 32, leave nothing known.
    if (!bytes || (length != StoredKeys::kDigestBytes && length != 2 * StoredKeys::kDigestBytes)) return keys;
    keys.fingerprintKnown = true;
    keys.fingerprint = takeDigest(bytes);
    if (length == 2 * StoredKeys::kDigestBytes) {
        keys.wholeKnown = true;
        keys.whole = takeDigest(bytes + StoredKeys::kDigestBytes);
    } else if (size <= 2 * kFingerprintEdgeBytes) {
        // A file no longer than both ends together: its fingerprint covers all of it.
        keys.wholeKnown = true;
        keys.whole = keys.fingerprint;
    }
    return keys;
}

}  // namespace lanjing
