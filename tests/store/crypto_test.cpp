// The sealed form of files and the wrapped data key: what opens, and that nothing
// changed, cut or appended opens.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "files/crypto.h"

using namespace kestrova::crypto;

namespace {

QByteArray pattern(qsizetype n) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 131 + 7) & 0xff);
    return b;
}

class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(init()); }
};

}  // namespace

TEST_F(CryptoTest, SealedFilesOpenToTheirBytesAtEveryChunkBorder) {
    const Key key = Key::random();
    const Key other = Key::random();
    const qsizetype chunk = 64 * 1024;
    for (qsizetype n : {qsizetype(0), qsizetype(1), chunk - 1, chunk, chunk + 1, 3 * chunk, 3 * chunk + 17}) {
        SCOPED_TRACE(n);
        const QByteArray plain = pattern(n);
        const QByteArray sealed = seal(key, plain);
        EXPECT_TRUE(is_sealed(sealed));
        EXPECT_FALSE(has_keyring(sealed));
        // Nothing of the plain bytes shows through.
        if (n >= 64) EXPECT_FALSE(sealed.contains(plain.mid(n / 2, 32)));
        const std::optional<QByteArray> back = open(key, sealed);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
        QString error;
        EXPECT_FALSE(open(other, sealed, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The same bytes sealed twice differ (a fresh stream header each time).
    EXPECT_NE(seal(key, pattern(100)), seal(key, pattern(100)));
    EXPECT_FALSE(is_sealed(QByteArray("{\"members\": []}")));
}

// The store hands its document to the sealer in pieces of any size as the text is
// made: whatever the pieces, the file opens to the whole text, in whole chunks.
TEST_F(CryptoTest, TextSealedPieceByPieceOpensWhole) {
    const Key key = Key::random();
    const std::size_t chunk = 64 * 1024;
    const std::vector<std::vector<std::size_t>> cases = {
        {},                                // nothing at all
        {1, 1, 1},                         // bytes one by one
        {chunk},                           // exactly one chunk: it is the last
        {chunk, chunk},                    // a whole chunk waiting when the next comes
        {chunk - 1, 1, 1},                 // a chunk filled across pieces, then one more byte
        {3 * chunk + 5},                   // several chunks in one piece
        {10, 2 * chunk, chunk - 10, 256},  // a piece straddling chunk borders after a partial one
    };
    QByteArray out;  // used again, as the store does
    for (const std::vector<std::size_t>& pieces : cases) {
        std::size_t total = 0;
        for (std::size_t n : pieces) total += n;
        SCOPED_TRACE(total);
        const QByteArray plain = pattern(qsizetype(total));
        StreamSealer sealer(out, key, nullptr, 100);  // a wrong size hint only reserves less room
        std::size_t at = 0;
        for (std::size_t n : pieces) {
            sealer.add(plain.constData() + at, n);
            at += n;
        }
        sealer.finish();
        const std::optional<QByteArray> back = open(key, out);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
        // The same length as sealing it at once: the chunks fall in the same places.
        EXPECT_EQ(out.size(), seal(key, plain).size());
    }
}

TEST_F(CryptoTest, AChangedCutOrLengthenedFileIsRefused) {
    const Key key = Key::random();
    const std::optional<Keyring> ring = make_keyring(key, QStringLiteral("pw"), new_recovery_key(), fastest_limits());
    ASSERT_TRUE(ring);
    const qsizetype chunk = 64 * 1024;
    const QByteArray sealed = seal(key, pattern(2 * chunk + 500), &*ring);
    ASSERT_TRUE(open(key, sealed));
    const qsizetype head = 10 + Keyring::kSize;
    const qsizetype first_chunk = head + 24;
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const auto flip = [&](qsizetype at) {
        QByteArray b = sealed;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    const Case cases[] = {
        {"version", flip(8)},
        {"kind", flip(9)},
        {"keyring", flip(12)},
        {"stream header", flip(head + 3)},
        {"first chunk", flip(first_chunk + 100)},
        {"middle chunk", flip(first_chunk + chunk + 17 + 5)},
        {"last chunk", flip(sealed.size() - 3)},
        {"cut inside the last chunk", sealed.left(sealed.size() - 1)},
        {"cut at a chunk border", sealed.left(first_chunk + 2 * (chunk + 17))},
        {"cut to the header", sealed.left(first_chunk)},
        {"appended", sealed + QByteArray(20, 'x')},
        {"a chunk again", sealed + sealed.mid(sealed.size() - 517)},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(open(key, c.bytes, &error)) << c.what;
        EXPECT_TRUE(error.contains(QStringLiteral("復号できません"))) << c.what;
    }
}

TEST_F(CryptoTest, TheDataKeyOpensWithThePasswordOrTheRecoveryKeyOnly) {
    const Key key = Key::random();
    const QString recovery = new_recovery_key();
    const std::optional<Keyring> ring = make_keyring(key, QStringLiteral("秘密のパスワード"), recovery, fastest_limits());
    ASSERT_TRUE(ring);
    const QByteArray sealed = seal(key, QByteArray("document"), &*ring);
    ASSERT_TRUE(has_keyring(sealed));
    const std::optional<Keyring> read = read_keyring(sealed);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serialise(), ring->serialise());
    EXPECT_EQ(ring->serialise().size(), Keyring::kSize);

    const std::optional<Key> by_password = unwrap_with_password(*read, QStringLiteral("秘密のパスワード"));
    ASSERT_TRUE(by_password);
    EXPECT_TRUE(by_password->equals(key));
    EXPECT_FALSE(unwrap_with_password(*read, QStringLiteral("秘密のパスワード ")));
    EXPECT_FALSE(unwrap_with_password(*read, QString()));

    // Typed as on the sheet, with dashes, in lower case or full width.
    const QString grouped = group_recovery_key(recovery);
    QString full_width;
    for (QChar c : recovery.toLower()) full_width += QChar(c.unicode() + 0xFEE0);
    for (const QString& typed : {recovery, grouped, grouped.toLower(), QString(grouped).replace(QLatin1Char(' '), QLatin1Char('-')), full_width}) {
        const std::optional<Key> by_recovery = unwrap_with_recovery(*read, typed);
        ASSERT_TRUE(by_recovery) << typed.toStdString();
        EXPECT_TRUE(by_recovery->equals(key));
    }
    QString wrong = recovery;
    wrong[0] = wrong[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(unwrap_with_recovery(*read, wrong));

    // A new password: the data key and the recovery wrap stay as they were.
    const std::optional<Keyring> changed = rewrap_password(*read, *by_password, QStringLiteral("新しい"));
    ASSERT_TRUE(changed);
    EXPECT_FALSE(unwrap_with_password(*changed, QStringLiteral("秘密のパスワード")));
    ASSERT_TRUE(unwrap_with_password(*changed, QStringLiteral("新しい")));
    EXPECT_TRUE(unwrap_with_password(*changed, QStringLiteral("新しい"))->equals(key));
    EXPECT_EQ(changed->by_recovery, ring->by_recovery);
    EXPECT_NE(changed->salt, ring->salt);
}

TEST_F(CryptoTest, RecoveryKeysUseAnAlphabetWithoutLookAlikes) {
    for (int i = 0; i < 50; ++i) {
        const QString key = new_recovery_key();
        ASSERT_EQ(key.size(), 24);
        for (QChar c : QStringLiteral("01IO")) EXPECT_FALSE(key.contains(c)) << key.toStdString();
        EXPECT_EQ(normalise_recovery_key(key), key);
        EXPECT_EQ(group_recovery_key(key).size(), 24 + 5);
    }
    // Too short, too long, a character outside the alphabet.
    for (const char* typed : {"ABCD", "ABCD EFGH JKLM NPQR STUV WXYZ 2", "ABCD EFGH JKLM NPQR STUV WXY0", ""})
        EXPECT_EQ(normalise_recovery_key(QString::fromLatin1(typed)), QString()) << typed;
    EXPECT_EQ(normalise_recovery_key(QStringLiteral("abcd-efgh jklm\tnpqr STUV wxyz")), QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"));
}

TEST_F(CryptoTest, AKeyringWithImpossibleLimitsIsNotRead) {
    const Key key = Key::random();
    const std::optional<Keyring> ring = make_keyring(key, QStringLiteral("pw"), new_recovery_key(), fastest_limits());
    ASSERT_TRUE(ring);
    QByteArray bytes = ring->serialise();
    // The memory figure (bytes 24..31) set to 2^62: a login would only wait and fail.
    bytes[31] = char(0x40);
    EXPECT_FALSE(Keyring::parse(bytes));
    EXPECT_FALSE(Keyring::parse(bytes.left(100)));
    EXPECT_TRUE(Keyring::parse(ring->serialise()));
}
