/*
 * Tests two download helpers. The first checks an Ed25519 signature, both of a message in memory
 * and of a file read in pieces. The second moves a downloaded archive into Downloads under a name
 * that replaces nothing. The signature test signs random messages with libsodium, builds base64
 * signatures and keys that are correct or spoilt in various ways, and demands the same answer from
 * both checks. Each test removes its temporary folder at its end.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/LogFixture.h"
#include "prefs/UpdateDownload.h"

namespace {

// The length libsodium asks for counts a terminating zero, which the resize drops so the string
// holds just the base64 characters, in the original alphabet.
std::string signatureTestBase64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// S + L, the group order added to a signature's second half: the same value
// modulo L, but not reduced, which verification must refuse.
std::string signatureWithUnreducedS(const unsigned char* signature) {
    // The table is added into signature bytes 32 to 63 as a little-endian number, byte by byte
    // with carry; any carry out of the top byte is dropped.
    static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    unsigned char changed[crypto_sign_BYTES];
    std::copy(signature, signature + crypto_sign_BYTES, changed);
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = changed[32 + i] + order[i] + carry;
        changed[32 + i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
    return signatureTestBase64(changed, sizeof changed);
}

// The check that reads a file in pieces agrees with the library's check of
// the whole message, for messages on both sides of the piece size (64 KiB)
// and for every kind of wrong signature or key.
TEST(UpdateSignatureTest, AFileIsVerifiedInPiecesExactlyAsTheWholeMessageIs) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPublic, otherSecret);
    const std::string key = signatureTestBase64(publicKey, sizeof publicKey);
    unsigned char identity[32] = {1};  // the neutral point: of small order
    const auto folder = testsupport::makeTempDir("tk-signature-");
    const auto file = folder / "message";

    // Sizes 65535, 65536 and 65537 put the message's end just before, on and just after a piece
    // boundary; 200001 spans several pieces and ends partway into one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{200001}}) {
        SCOPED_TRACE(size);
        std::string message(size, '\0');
        randombytes_buf(message.data(), message.size());
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secretKey);
        unsigned char flippedR[crypto_sign_BYTES], flippedS[crypto_sign_BYTES];
        std::copy(signature, signature + crypto_sign_BYTES, flippedR);
        std::copy(signature, signature + crypto_sign_BYTES, flippedS);
        // One bit is flipped in the first half of the signature and one in the second half, so
        // each half is shown to be checked.
        flippedR[3] ^= 0x10;
        flippedS[40] ^= 0x01;
        std::string otherMessage = message + "!";
        // A non-empty message keeps its length and gets its last byte changed; the empty message
        // instead gets one character appended.
        if (!message.empty()) otherMessage = message.substr(0, size - 1) + static_cast<char>(message.back() ^ 1);

        struct Case {
            const char* name;
            std::string message;
            std::string signature;
            std::string key;
            bool valid;
        };
        const std::string good = signatureTestBase64(signature, sizeof signature);
        const std::vector<Case> cases{
            {"the signed message", message, good, key, true},
            {"another message", otherMessage, good, key, false},
            {"R changed", message, signatureTestBase64(flippedR, sizeof flippedR), key, false},
            {"S changed", message, signatureTestBase64(flippedS, sizeof flippedS), key, false},
            {"S not reduced", message, signatureWithUnreducedS(signature), key, false},
            {"another key", message, good, signatureTestBase64(otherPublic, sizeof otherPublic), false},
            {"a key of small order", message, good, signatureTestBase64(identity, sizeof identity), false},
            {"a short signature", message, good.substr(0, 40), key, false},
            {"no base64", message, "%%%", key, false},
        };
        // Each case is written to the file first, truncating the previous contents, so both checks
        // see exactly the same bytes.
        for (const auto& c : cases) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.message;
            EXPECT_EQ(tuckaway::verifyEd25519Signature(c.message, c.signature, c.key), c.valid) << c.name;
            EXPECT_EQ(tuckaway::verifyEd25519SignatureOfFile(file, c.signature, c.key), c.valid) << c.name;
        }
    }
    // A folder or a missing file is never verified.
    EXPECT_FALSE(tuckaway::verifyEd25519SignatureOfFile(folder, "x", key));
    EXPECT_FALSE(tuckaway::verifyEd25519SignatureOfFile(folder / "missing", "x", key));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// With archive and archive-2 taken, the new file goes to archive-3: a name without an extension
// gets a hyphen and the next free number. The source is gone afterwards, and the file already
// called archive keeps its contents.
TEST(UpdateKeepTest, NamesWithoutAnExtensionAndTakenNamesGetTheNextNumber) {
    const auto folder = testsupport::makeTempDir("tk-keep-");
    const auto downloads = folder / "Downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / "archive") << "a person's file";
    std::ofstream(downloads / "archive-2") << "another";
    std::ofstream(folder / "new") << "the new archive";
    std::string error;
    const auto kept = tuckaway::keepWithoutReplacing(folder / "new", downloads, "archive", error);
    EXPECT_EQ(kept, downloads / "archive-3");
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
    std::ifstream in(downloads / "archive");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a person's file");

    // A file that is not there is an error, and nothing is made.
    const auto none = tuckaway::keepWithoutReplacing(folder / "gone", downloads, "archive", error);
    EXPECT_TRUE(none.empty());
    // The error is set to this message on failure; the successful call before left it empty.
    EXPECT_EQ(error, "The archive could not be saved in Downloads.");
    EXPECT_FALSE(std::filesystem::exists(downloads / "archive-4"));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
