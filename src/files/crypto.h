#pragma once
// Records protected at rest: one random data key seals every file of the data
// folder; the key itself is kept only wrapped, once with a key derived from the
// password and once with the recovery key of the printed sheet. Every primitive is
// libsodium's: Argon2id for the password, XChaCha20-Poly1305 for the wraps and for
// the files (a secret stream in chunks, so a cut file is told from a whole one).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kestrova::crypto {

// Starts libsodium once; false when it cannot (no source of randomness), and
// encryption is then not offered.
bool init();

// A 32-byte key in guarded memory, wiped when it ends.
class Key {
public:
    static constexpr std::size_t kSize = 32;
    static Key random();
    Key();  // all zero; filled by the functions below
    Key(Key&&) noexcept;
    Key& operator=(Key&&) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();
    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }
    bool equals(const Key& other) const;

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, Free> bytes_;
};

// The cost of deriving the key from a password: a login costs this once.
struct Limits {
    std::uint64_t ops = 0;
    std::uint64_t mem = 0;  // bytes
};
// Chosen on a 2-core machine: 3 passes over 128 MiB take 0.45 s when it is quiet
// and about 1 s when it is busy (64 MiB took only 0.2 s when quiet).
Limits default_limits();
// The least that libsodium allows, for tests only.
Limits fastest_limits();
// Makes default_limits() return `limits` (nothing: the chosen ones again). For
// tests that drive the screens, where each new keyring would cost half a second.
void override_default_limits(std::optional<Limits> limits);

// Whether limits read from a file are at most twice the program's own chosen ones
// (whatever a test set): a file asking for more would make one login take seconds
// and gigabytes, so it is refused as damaged before any derivation.
bool within_cap(Limits limits);

// The wrapped data key, kept in the header of the sealed document.
struct Keyring {
    static constexpr int kSize = 192;
    QByteArray salt;             // for the password's key
    Limits limits;
    QByteArray by_password;      // nonce + the data key sealed with the password's key
    QByteArray recovery_salt;    // for the recovery key's key
    QByteArray by_recovery;      // nonce + the data key sealed with the recovery key's key
    QByteArray serialise() const;
    static std::optional<Keyring> parse(const QByteArray& bytes);
};

// A new keyring for `data_key`; false only when a derivation fails (out of memory).
std::optional<Keyring> make_keyring(const Key& data_key, const QString& password, const QString& recovery_key,
                                    Limits limits = default_limits());
// The data key, or nothing for a wrong password or recovery key.
std::optional<Key> unwrap_with_password(const Keyring& ring, const QString& password);
std::optional<Key> unwrap_with_recovery(const Keyring& ring, const QString& recovery_key);
// The same keyring with the password's wrap made anew (fresh salt) for `password`;
// the recovery wrap and the data key stay, so no file needs writing again.
std::optional<Keyring> rewrap_password(const Keyring& ring, const Key& data_key, const QString& password);

// A new recovery key: 24 characters from an alphabet without look-alikes (no 0, O,
// 1, I), 120 bits, shown in groups of four ("ABCD EFGH ...").
QString new_recovery_key();
QString group_recovery_key(const QString& key);
// The key as typed: spaces and dashes dropped, letters in any case; "" when what is
// left is not a whole key of the alphabet.
QString normalise_recovery_key(const QString& typed);

// ---- sealed files ----
// Files sealed since version 2 are bound to their place: `place` (the file's path
// below data/, "photos/<event>/<name>"; "" for the document and its copies, which
// move between data/, backups and computers on purpose) is authenticated with the
// header, so a file moved or swapped inside the folder does not open. The
// document's header also carries its save counter, so an older copy put in its
// place is told. Version 1 files carry no binding; they still open.
constexpr int kUnboundVersion = 1;
constexpr int kBoundVersion = 2;
struct SaveStamp {
    std::uint64_t counter = 0;      // one more than any document this one was made from
    std::int64_t saved_at_ms = 0;   // wall time of the save, ms since the epoch
    bool unbound_files = false;     // files of version 1 remain in the folder (an upgrade run is due)
};
struct SealAs {
    QByteArray place;                // "" for a document
    const Keyring* ring = nullptr;   // a document: its header carries the keyring and `stamp`
    SaveStamp stamp;
    int version = kBoundVersion;     // kUnboundVersion writes the form of earlier versions
};

// Whether the bytes (or the first bytes of a file) are a sealed file of ours.
bool is_sealed(const QByteArray& head);
// Whether a sealed file carries the keyring (the document does, other files do not).
bool has_keyring(const QByteArray& sealed);
// Seals `plain` with the data key; `ring` goes into the header (the document).
QByteArray seal(const Key& key, const QByteArray& plain, const Keyring* ring = nullptr);
// The same into `out`, whose room is used again: the store's every save of a large
// document would otherwise pay for fresh memory as much as for the sealing.
void seal_into(QByteArray& out, const Key& key, const QByteArray& plain, const Keyring* ring = nullptr);
// The same for bytes handed over in pieces as they are made (the store seals its
// document on a second core while it is still being written out as text). The
// sealed file is the same as seal_into's; `size_hint` only reserves the room.
class StreamSealer {
public:
    StreamSealer(QByteArray& out, const Key& key, const Keyring* ring, std::size_t size_hint);
    StreamSealer(QByteArray& out, const Key& key, const SealAs& as, std::size_t size_hint);
    ~StreamSealer();
    StreamSealer(const StreamSealer&) = delete;
    StreamSealer& operator=(const StreamSealer&) = delete;
    void add(const char* data, std::size_t n);
    void finish();  // the rest, with the end mark; `out` is whole after it

private:
    struct State;
    std::unique_ptr<State> s_;
};
// The plain bytes, or nothing with `error` set (in Japanese) for a file that is
// not whole or was changed: the header, any chunk, a missing or extra end.
std::optional<QByteArray> open(const Key& key, const QByteArray& sealed, QString* error = nullptr);

// The same, sealed as `as` says (its place, and a document's keyring and stamp).
QByteArray seal(const Key& key, const QByteArray& plain, const SealAs& as);
void seal_into(QByteArray& out, const Key& key, const QByteArray& plain, const SealAs& as);
// The plain bytes of a file sealed for `place` (a version 1 file opens anywhere:
// whether it may is the caller's rule).
std::optional<QByteArray> open(const Key& key, const QByteArray& sealed, const QByteArray& place,
                               QString* error = nullptr);
// The version of a sealed file's header (0 when the bytes are not one).
int sealed_version(const QByteArray& head);
// The save stamp in a bound document's header; nothing for version 1 or a file.
// Read before the key is known: trust it only once open() succeeded.
std::optional<SaveStamp> read_save_stamp(const QByteArray& sealed);
// The keyring in a sealed document's header (read before the key is known).
std::optional<Keyring> read_keyring(const QByteArray& sealed, QString* error = nullptr);

// ---- the stored login password ----
// The password as libsodium's self-describing string ("$argon2id$v=19$m=...,t=...,
// p=1$salt$hash"): salted, at `limits` (the key derivation's cost); "" only when out
// of memory.
QString hash_password(const QString& password, Limits limits = default_limits());
// Whether `stored` is such a string (not an older form).
bool is_password_hash(const QString& stored);
// The limits written in such a string; nothing when it is not one of ours.
std::optional<Limits> password_hash_limits(const QString& stored);
// Whether `password` is the one hashed in `stored`; false also for a string that is
// not ours or asks for more than within_cap allows (nothing derived then).
bool verify_password(const QString& stored, const QString& password);

}  // namespace kestrova::crypto
