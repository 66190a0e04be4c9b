/*
 * Encrypts and authenticates files with libsodium and handles the keys for them. A sealed file is
 * a header followed by a secret stream in chunks; StreamSealer writes it, in one go through seal
 * or piece by piece through add and finish, and open gives back the whole content or nothing. A
 * document's header carries a Keyring with the data key wrapped twice, under the password and
 * under the recovery key, so either one leads to it. The header can be read without a key but is
 * bound to the first chunk, so a change to it shows on opening.
 */
#include "files/crypto.h"

#include <sodium.h>

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace kestrova::crypto {

namespace {

// The header of a sealed file: magic, version, kind, the keyring (the document
// only), then the secret stream's own header and the chunks.
constexpr char kMagic[8] = {'K', 'S', 'T', 'V', 'S', 'E', 'A', 'L'};
constexpr unsigned char kVersion = 1;
constexpr unsigned char kPlainKind = 0;
constexpr unsigned char kDocumentKind = 1;
constexpr int kFixedHead = 10;  // magic, version, kind
// A bound document's header after its keyring: the save counter, its time, flags.
constexpr int kStampSize = 8 + 8 + 1;
constexpr unsigned char kUnboundFilesFlag = 1;
// Plain bytes per chunk: a 12 MP photo is a few hundred chunks.
constexpr std::size_t kChunk = 64 * 1024;
// Each chunk grows by 17 bytes, so a full one takes 65536 + 17 = 65553 bytes in the file.
constexpr std::size_t kChunkAbytes = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::size_t kStreamHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kWrapped = kNonce + Key::kSize + crypto_aead_xchacha20poly1305_ietf_ABYTES;  // 72
constexpr std::size_t kSalt = crypto_pwhash_SALTBYTES;  // 16
// Binds a wrap to its purpose, so that no other sealed text of ours passes as one.
constexpr char kWrapPurpose[] = "kestrova data key v1";

// 16 + 8 + 8 + 72 + 16 + 72 = 192 bytes. Keyring::parse cuts by these lengths, and files already
// written depend on them.
static_assert(Keyring::kSize == int(kSalt + 8 + 8 + kWrapped + kSalt + kWrapped));
static_assert(Key::kSize == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(Key::kSize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QString damaged() {
    return QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。");
}

QByteArray random_bytes(std::size_t n) {
    QByteArray b(qsizetype(n), '\0');
    randombytes_buf(b.data(), n);
    return b;
}

// The nonce is drawn afresh for each wrap and put in front of the encrypted key, where unwrap
// finds it. The purpose goes in as additional data without its closing zero byte, and unwrap must
// pass exactly the same bytes.
QByteArray wrap(const Key& data_key, const Key& wrapping) {
    QByteArray out(qsizetype(kWrapped), '\0');
    randombytes_buf(out.data(), kNonce);
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(u(out) + kNonce, &len, data_key.data(), Key::kSize,
                                               reinterpret_cast<const unsigned char*>(kWrapPurpose),
                                               sizeof kWrapPurpose - 1, nullptr, u(out), wrapping.data());
    return out;
}

std::optional<Key> unwrap(const QByteArray& wrapped, const Key& wrapping) {
    // The length is checked first because the call below reads at fixed offsets. That call then
    // fails for a wrong wrapping key as well as for changed bytes.
    if (std::size_t(wrapped.size()) != kWrapped) return std::nullopt;
    Key out;
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &len, nullptr, u(wrapped) + kNonce, kWrapped - kNonce,
                                                   reinterpret_cast<const unsigned char*>(kWrapPurpose),
                                                   sizeof kWrapPurpose - 1, u(wrapped), wrapping.data()) != 0 ||
        len != Key::kSize)
        return std::nullopt;
    return out;
}

std::optional<Key> password_key(const QString& password, const QByteArray& salt, Limits limits) {
    if (std::size_t(salt.size()) != kSalt) return std::nullopt;
    const QByteArray pw = password.toUtf8();
    Key out;
    if (crypto_pwhash(out.data(), Key::kSize, pw.constData(), std::size_t(pw.size()), u(salt), limits.ops,
                      std::size_t(limits.mem), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return out;
}

// The recovery key carries 120 random bits: a keyed hash is enough, no slow derivation.
std::optional<Key> recovery_wrapping_key(const QString& recovery_key, const QByteArray& salt) {
    // A typed key that cannot be a recovery key comes back empty and is refused below. The salt is
    // passed as the key of the hash.
    const QByteArray k = normalise_recovery_key(recovery_key).toLatin1();
    if (k.isEmpty() || std::size_t(salt.size()) != kSalt) return std::nullopt;
    Key out;
    crypto_generichash(out.data(), Key::kSize, u(k), std::size_t(k.size()), u(salt), std::size_t(salt.size()));
    return out;
}

void put_u64(QByteArray& out, std::uint64_t v) {
    char b[8];
    qToLittleEndian<quint64>(v, b);
    out.append(b, 8);
}

// The header's length before the stream: a document's keyring, and in the bound form its stamp.
std::size_t header_size(int version, bool document) {
    // 10 bytes for a plain file, 10 + 192 = 202 for an unbound document and 202 + 17 = 219 for a
    // bound one. A plain file has no stamp even in the bound form.
    if (!document) return kFixedHead;
    return kFixedHead + Keyring::kSize + (version == kBoundVersion ? kStampSize : 0);
}

void append_save_stamp(QByteArray& out, const SaveStamp& stamp) {
    put_u64(out, stamp.counter);
    put_u64(out, std::uint64_t(stamp.saved_at_ms));
    out.append(char(stamp.unbound_files ? kUnboundFilesFlag : 0));
}

const QString kAlphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
constexpr int kRecoveryLength = 24;

}  // namespace

bool init() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// ---- keys ----

void Key::Free::operator()(unsigned char* p) const { sodium_free(p); }

// Every use of the library goes through a key or a recovery key: started here, so
// that the fast implementations are chosen and randomness is there before any of it.
Key::Key() : bytes_((init(), static_cast<unsigned char*>(sodium_malloc(kSize)))) {
    if (!bytes_) throw std::bad_alloc();
    sodium_memzero(bytes_.get(), kSize);
}
// A move hands the buffer over, so the Key moved from has no bytes and must not be used until it
// is assigned again.
Key::Key(Key&&) noexcept = default;
Key& Key::operator=(Key&&) noexcept = default;
Key::~Key() = default;

Key Key::random() {
    Key k;
    randombytes_buf(k.data(), kSize);
    return k;
}

bool Key::equals(const Key& other) const { return sodium_memcmp(data(), other.data(), kSize) == 0; }

namespace {
std::optional<Limits>& limits_override() {
    static std::optional<Limits> o;
    return o;
}
}  // namespace

// 3 passes over 128 MiB. within_cap allows twice these figures, so lowering them to less than half
// would shut out keyrings and password hashes made with the old ones.
static Limits chosen_limits() { return {crypto_pwhash_OPSLIMIT_MODERATE, 2 * crypto_pwhash_MEMLIMIT_INTERACTIVE}; }

Limits default_limits() {
    if (limits_override()) return *limits_override();
    return chosen_limits();
}
void override_default_limits(std::optional<Limits> limits) { limits_override() = limits; }
Limits fastest_limits() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

QByteArray Keyring::serialise() const {
    QByteArray out;
    out.reserve(kSize);
    out += salt;
    put_u64(out, limits.ops);
    put_u64(out, limits.mem);
    out += by_password;
    out += recovery_salt;
    out += by_recovery;
    return out;
}

std::optional<Keyring> Keyring::parse(const QByteArray& bytes) {
    if (bytes.size() != kSize) return std::nullopt;
    Keyring r;
    qsizetype at = 0;
    // Cuts the next n bytes and moves on, so the order of the calls below is the layout: the salt
    // at 0, ops at 16, mem at 24, by_password at 32, recovery_salt at 104 and by_recovery at 120.
    const auto take = [&](std::size_t n) {
        const QByteArray part = bytes.mid(at, qsizetype(n));
        at += qsizetype(n);
        return part;
    };
    r.salt = take(kSalt);
    r.limits.ops = qFromLittleEndian<quint64>(take(8).constData());
    r.limits.mem = qFromLittleEndian<quint64>(take(8).constData());
    r.by_password = take(kWrapped);
    r.recovery_salt = take(kSalt);
    r.by_recovery = take(kWrapped);
    // Limits outside what libsodium accepts cannot have been written by us; a huge
    // memory figure would only make the login fail after a long wait.
    if (r.limits.ops < crypto_pwhash_OPSLIMIT_MIN || r.limits.ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        r.limits.mem < crypto_pwhash_MEMLIMIT_MIN || r.limits.mem > crypto_pwhash_MEMLIMIT_SENSITIVE ||
        !within_cap(r.limits))
        return std::nullopt;
    return r;
}

// Wraps the same data key under both secrets, each with its own salt. Gives nothing if the
// derivation fails or recovery_key does not have the form of one.
std::optional<Keyring> make_keyring(const Key& data_key, const QString& password, const QString& recovery_key,
                                    Limits limits) {
    Keyring r;
    r.salt = random_bytes(kSalt);
    r.limits = limits;
    r.recovery_salt = random_bytes(kSalt);
    const std::optional<Key> pk = password_key(password, r.salt, limits);
    const std::optional<Key> rk = recovery_wrapping_key(recovery_key, r.recovery_salt);
    if (!pk || !rk) return std::nullopt;
    r.by_password = wrap(data_key, *pk);
    r.by_recovery = wrap(data_key, *rk);
    return r;
}

// Derives with the limits stored in the ring, not the current defaults: other limits would give
// another key.
std::optional<Key> unwrap_with_password(const Keyring& ring, const QString& password) {
    const std::optional<Key> pk = password_key(password, ring.salt, ring.limits);
    return pk ? unwrap(ring.by_password, *pk) : std::nullopt;
}

std::optional<Key> unwrap_with_recovery(const Keyring& ring, const QString& recovery_key) {
    const std::optional<Key> rk = recovery_wrapping_key(recovery_key, ring.recovery_salt);
    return rk ? unwrap(ring.by_recovery, *rk) : std::nullopt;
}

// Changes the password without sealing any file content again: the data key, the limits and the
// recovery half stay. data_key has to be the one the ring already holds, or the password and the
// recovery key would lead to different keys.
std::optional<Keyring> rewrap_password(const Keyring& ring, const Key& data_key, const QString& password) {
    Keyring r = ring;
    r.salt = random_bytes(kSalt);
    const std::optional<Key> pk = password_key(password, r.salt, r.limits);
    if (!pk) return std::nullopt;
    r.by_password = wrap(data_key, *pk);
    return r;
}

// ---- recovery keys ----

QString new_recovery_key() {
    init();
    QString key;
    for (int i = 0; i < kRecoveryLength; ++i) key += kAlphabet[int(randombytes_uniform(uint32_t(kAlphabet.size())))];
    return key;
}

QString group_recovery_key(const QString& key) {
    QStringList groups;
    for (int i = 0; i < key.size(); i += 4) groups << key.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

QString normalise_recovery_key(const QString& typed) {
    QString key;
    for (const QChar c : typed) {
        // Separators go before the full-width step: U+FF0D would become a hyphen there and be
        // refused by the alphabet check.
        if (c.isSpace() || c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2212) || c == QChar(0x30FC) ||
            c == QChar(0xFF0D))
            continue;
        // Full-width letters and digits, as a Japanese input method may type them.
        const QChar plain = (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) ? QChar(c.unicode() - 0xFEE0) : c;
        // A full-width small a, U+FF41, becomes 0x61 above and A here.
        const QChar upper = plain.toUpper();
        // One character outside the alphabet, such as 0 or O, refuses the whole key.
        if (!kAlphabet.contains(upper)) return {};
        key += upper;
    }
    return key.size() == kRecoveryLength ? key : QString();
}

// ---- sealed files ----

bool is_sealed(const QByteArray& head) {
    // Ten bytes are asked for, more than the magic, so that callers can read the version at 8 and
    // the kind at 9.
    return head.size() >= kFixedHead && std::memcmp(head.constData(), kMagic, sizeof kMagic) == 0;
}

bool has_keyring(const QByteArray& sealed) {
    return is_sealed(sealed) && static_cast<unsigned char>(sealed[9]) == kDocumentKind;
}

QByteArray seal(const Key& key, const QByteArray& plain, const Keyring* ring) {
    QByteArray out;
    seal_into(out, key, plain, ring);
    return out;
}

void seal_into(QByteArray& out, const Key& key, const QByteArray& plain, const Keyring* ring) {
    StreamSealer sealer(out, key, ring, std::size_t(plain.size()));
    sealer.add(plain.constData(), std::size_t(plain.size()));
    sealer.finish();
}

struct StreamSealer::State {
    QByteArray& out;
    crypto_secretstream_xchacha20poly1305_state stream;
    QByteArray ad;          // the header before the stream, bound to the first chunk
    QByteArray pending;     // bytes not sealed yet: the last chunk is known only at the end
    bool first = true;
    bool finished = false;
    explicit State(QByteArray& o) : out(o) {}
    ~State() { sodium_memzero(&stream, sizeof stream); }

    // Appends one sealed chunk. The pointer into out is taken after the resize, which may move the
    // buffer. Only the first chunk carries ad; the stream ties each later chunk to the ones before
    // it, so that is enough for the whole file.
    void push(const char* p, std::size_t n, unsigned char tag) {
        const qsizetype at = out.size();
        out.resize(at + qsizetype(n + kChunkAbytes));
        unsigned long long len = 0;
        crypto_secretstream_xchacha20poly1305_push(&stream, u(out) + at, &len, reinterpret_cast<const unsigned char*>(p),
                                                   n, first ? u(ad) : nullptr, first ? std::size_t(ad.size()) : 0, tag);
        first = false;
    }
};

StreamSealer::StreamSealer(QByteArray& out, const Key& key, const Keyring* ring, std::size_t size_hint)
    : StreamSealer(out, key, SealAs{QByteArray(), ring}, size_hint) {}

StreamSealer::StreamSealer(QByteArray& out, const Key& key, const SealAs& as, std::size_t size_hint)
    : s_(std::make_unique<State>(out)) {
    const Keyring* ring = as.ring;
    out.resize(0);  // keeps the room of an earlier use
    // Rounded up and at least one: 0 and 65536 bytes give 1 chunk, 65537 gives 2. It only sizes
    // the reserve, so a wrong hint costs memory or a reallocation, not a wrong file.
    const std::size_t chunks = std::max<std::size_t>(1, (size_hint + kChunk - 1) / kChunk);
    out.reserve(qsizetype(kFixedHead + Keyring::kSize + kStampSize + kStreamHeader + size_hint + chunks * kChunkAbytes));
    out.append(kMagic, sizeof kMagic);
    out.append(char(as.version == kUnboundVersion ? kVersion : kBoundVersion));
    out.append(char(ring ? kDocumentKind : kPlainKind));
    if (ring) out += ring->serialise();
    if (ring && as.version != kUnboundVersion) append_save_stamp(out, as.stamp);
    // Everything before the stream is bound to the first chunk: a changed keyring
    // or kind does not open. So is the place of a bound file, which is not stored.
    s_->ad = out;
    // open has to be given the same place, or the first chunk does not verify.
    if (as.version != kUnboundVersion) s_->ad += as.place;
    const qsizetype head_at = out.size();
    out.resize(head_at + qsizetype(kStreamHeader));
    crypto_secretstream_xchacha20poly1305_init_push(&s_->stream, u(out) + head_at, key.data());
    s_->pending.reserve(qsizetype(2 * kChunk));
}

StreamSealer::~StreamSealer() = default;

// For 200000 bytes in one first call, three chunks of 65536 are pushed straight from data and 3392
// bytes wait in pending for finish.
void StreamSealer::add(const char* data, std::size_t n) {
    State& s = *s_;
    // Whole chunks straight from the caller's bytes while more follow them; the
    // rest waits, as it may be the last chunk.
    while (n > 0) {
        // Strictly more than a chunk: exactly 65536 bytes may be the end of the file and have to
        // wait for the FINAL tag.
        if (s.pending.isEmpty() && n > kChunk) {
            s.push(data, kChunk, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            data += kChunk;
            n -= kChunk;
            continue;
        }
        // room is 0 when an earlier call left pending full. Nothing is taken then, and the full
        // chunk goes out below.
        const std::size_t room = kChunk - std::size_t(s.pending.size());
        const std::size_t take = std::min(room, n);
        s.pending.append(data, qsizetype(take));
        data += take;
        n -= take;
        if (n > 0) {  // a full chunk with more after it
            s.push(s.pending.constData(), kChunk, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            s.pending.resize(0);
        }
    }
}

// The FINAL chunk is what open accepts as the end, so a file whose sealer never got here does not
// open. Empty content still gives one chunk, of 17 bytes. A second call does nothing.
void StreamSealer::finish() {
    State& s = *s_;
    if (s.finished) return;
    s.finished = true;
    s.push(s.pending.constData(), std::size_t(s.pending.size()), crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    s.pending.fill('\0');
}

// Reads the keyring before any key is known. Nothing is verified yet: a changed ring shows when
// unwrapping or opening fails.
std::optional<Keyring> read_keyring(const QByteArray& sealed, QString* error) {
    if (!has_keyring(sealed) || sealed.size() < kFixedHead + Keyring::kSize) {
        if (error) *error = damaged();
        return std::nullopt;
    }
    std::optional<Keyring> r = Keyring::parse(sealed.mid(kFixedHead, Keyring::kSize));
    if (!r && error) *error = damaged();
    return r;
}

std::optional<QByteArray> open(const Key& key, const QByteArray& sealed, QString* error) {
    return open(key, sealed, QByteArray(), error);
}

std::optional<QByteArray> open(const Key& key, const QByteArray& sealed, const QByteArray& place, QString* error) {
    const auto fail = [&]() -> std::optional<QByteArray> {
        if (error) *error = damaged();
        return std::nullopt;
    };
    // This is 0 for bytes that are not sealed, so the check below also makes sure that byte 9
    // exists.
    const int version = sealed_version(sealed);
    if (version != kVersion && version != kBoundVersion) return fail();
    const unsigned char kind = static_cast<unsigned char>(sealed[9]);
    if (kind != kPlainKind && kind != kDocumentKind) return fail();
    const std::size_t head = header_size(version, kind == kDocumentKind);
    // The header as it stands in the file plus the place from the caller. The unbound form leaves
    // place out, so there it has no effect.
    const QByteArray ad = version == kBoundVersion ? sealed.left(qsizetype(head)) + place : QByteArray();
    const std::size_t size = std::size_t(sealed.size());
    // An empty plain file is the shortest, 10 + 24 + 17 = 51 bytes. Anything less could also make
    // the subtraction below wrap round.
    if (size < head + kStreamHeader + kChunkAbytes) return fail();
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, u(sealed) + head, key.data()) != 0) return fail();
    QByteArray plain;
    plain.resize(qsizetype(size - head - kStreamHeader));
    std::size_t at = head + kStreamHeader;
    std::size_t written = 0;
    bool first = true;
    for (;;) {
        const std::size_t left = size - at;
        if (left < kChunkAbytes) {
            sodium_memzero(&state, sizeof state);
            return fail();  // cut before the end
        }
        // The file stores no chunk lengths: all but the last are taken as full. kChunk is
        // therefore part of the format.
        const std::size_t clen = std::min(left, kChunk + kChunkAbytes);
        unsigned long long mlen = 0;
        unsigned char tag = 0;
        const unsigned char* first_ad = version == kBoundVersion ? u(ad) : u(sealed);
        const std::size_t first_ad_size = version == kBoundVersion ? std::size_t(ad.size()) : head;
        // Fails for another key, a changed byte, chunks out of order or, at the first chunk, a
        // different header or place.
        if (crypto_secretstream_xchacha20poly1305_pull(&state, u(plain) + written, &mlen, &tag, u(sealed) + at, clen,
                                                       first ? first_ad : nullptr, first ? first_ad_size : 0) != 0) {
            sodium_memzero(&state, sizeof state);
            return fail();
        }
        first = false;
        at += clen;
        written += std::size_t(mlen);
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (final != (at == size)) {
            // The end inside the file (something appended) or no end at all (cut
            // at a chunk's border).
            sodium_memzero(&state, sizeof state);
            return fail();
        }
        if (final) break;
    }
    sodium_memzero(&state, sizeof state);
    plain.resize(qsizetype(written));
    return plain;
}

// ---- limits read from files, the stored login password ----

bool within_cap(Limits limits) {
    // The cap is 6 passes and 256 MiB, whatever override_default_limits has set. Limits in a file
    // are used before its contents can be verified, so without a cap they could ask for far more
    // time and memory.
    const Limits own = chosen_limits();
    return limits.ops <= 2 * own.ops && limits.mem <= 2 * own.mem;
}

// Gives an empty text on failure. The salt is drawn by libsodium and stands in the result with the
// limits, so verify_password needs nothing else.
QString hash_password(const QString& password, Limits limits) {
    init();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), std::size_t(pw.size()), limits.ops, std::size_t(limits.mem),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

std::optional<Limits> password_hash_limits(const QString& stored) {
    // Only what hash_password writes: Argon2id, version 19, one lane.
    static const QRegularExpression re(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    const QRegularExpressionMatch m = re.match(stored);
    if (!m.hasMatch()) return std::nullopt;
    // Captures come as m then t, while Limits takes ops first: m=131072,t=3 gives 3 and 134217728
    // bytes. Ten digits times 1024 fit easily in 64 bits.
    return Limits{m.captured(2).toULongLong(), m.captured(1).toULongLong() * 1024};  // m is in KiB
}

bool is_password_hash(const QString& stored) { return password_hash_limits(stored).has_value(); }

bool verify_password(const QString& stored, const QString& password) {
    const std::optional<Limits> limits = password_hash_limits(stored);
    // Checked before the hashing, whose cost the stored text sets. The length leaves room for the
    // closing zero byte in the buffer size libsodium expects.
    if (!limits || !within_cap(*limits) || stored.size() >= qsizetype(crypto_pwhash_STRBYTES)) return false;
    init();
    const QByteArray s = stored.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), std::size_t(pw.size())) == 0;
}

// ---- the bound form ----

QByteArray seal(const Key& key, const QByteArray& plain, const SealAs& as) {
    QByteArray out;
    seal_into(out, key, plain, as);
    return out;
}

void seal_into(QByteArray& out, const Key& key, const QByteArray& plain, const SealAs& as) {
    StreamSealer sealer(out, key, as, std::size_t(plain.size()));
    sealer.add(plain.constData(), std::size_t(plain.size()));
    sealer.finish();
}

int sealed_version(const QByteArray& head) { return is_sealed(head) ? static_cast<unsigned char>(head[8]) : 0; }

// Gives the stamp without a key; it is proved unchanged only when open succeeds on the same bytes.
std::optional<SaveStamp> read_save_stamp(const QByteArray& sealed) {
    if (sealed_version(sealed) != kBoundVersion || !has_keyring(sealed) ||
        std::size_t(sealed.size()) < header_size(kBoundVersion, true))
        return std::nullopt;
    // Offset 202: the counter takes 8 bytes, the time the next 8 and the flags the last one, at
    // 218.
    const char* at = sealed.constData() + kFixedHead + Keyring::kSize;
    SaveStamp stamp;
    stamp.counter = qFromLittleEndian<quint64>(at);
    stamp.saved_at_ms = qint64(qFromLittleEndian<quint64>(at + 8));
    stamp.unbound_files = (static_cast<unsigned char>(at[16]) & kUnboundFilesFlag) != 0;
    return stamp;
}

}  // namespace kestrova::crypto
