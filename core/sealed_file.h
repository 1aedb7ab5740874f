// Sealed (password-protected) file images, the form of protected model files:
//
//   magic "RVE-GCM1" (8 bytes), PBKDF2 iteration count (uint32 LE),
//   salt (16 bytes), nonce (12 bytes), ciphertext of the image, tag (16 bytes)
//
// AES-256-GCM under a key from PBKDF2-HMAC-SHA256 of the password over the
// salt; the 40 header bytes are authenticated with the image. The password
// itself is never stored; a wrong password and a damaged file both fail the
// tag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ReplacementFile;

constexpr std::size_t kSealHeaderBytes = 40;
constexpr std::size_t kSealTagBytes = 16;
// Bytes a sealed file holds besides the ciphertext.
constexpr std::size_t kSealOverheadBytes = kSealHeaderBytes + kSealTagBytes;

// True when the n bytes at data begin with the magic and the iteration count.
bool is_sealed_image(const unsigned char* data, std::size_t n);
// The iteration count of a sealed image's header (at least 12 bytes).
std::uint32_t sealed_image_iterations(const unsigned char* data);

struct SealedHeader {
  std::array<unsigned char, kSealHeaderBytes> bytes{};
  std::uint32_t iterations() const { return sealed_image_iterations(bytes.data()); }
};

// Reads the header of the sealed file fd, `size` bytes long. False when the
// file is too short, cannot be read, has another magic or an iteration count
// that readers do not accept; else *body_bytes gets the ciphertext's length.
bool read_sealed_header(int fd, std::uint64_t size, SealedHeader& header,
                        std::uint64_t* body_bytes);

enum class UnsealResult { kOk, kNotAuthentic, kUnreadable };

// Deciphers the body_bytes of ciphertext after the header into out and checks
// the tag. kNotAuthentic for a wrong password or a damaged file, kUnreadable
// when the file cannot be read; out is then to be wiped by the caller.
UnsealResult unseal_file_body(int fd, const SealedHeader& header, std::uint64_t body_bytes,
                              const std::string& password, unsigned char* out);

// Overwrites n bytes with zeros in a way the compiler keeps.
void wipe_bytes(void* p, std::size_t n);

// A password text, or none. Its bytes are wiped whenever it is replaced,
// cleared or destroyed, so that no copy is left in freed memory.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  // Takes other's text over; other is wiped and left empty.
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.held_) {
        value_ = other.value_;
        held_ = true;
      }
      other.reset();
    }
    return *this;
  }
  ~SecretText() { reset(); }

  SecretText& operator=(const char* text) {
    std::string t(text);
    return set(t);
  }
  SecretText& operator=(std::string text) { return set(text); }
  SecretText& operator=(const std::optional<std::string>& text) {
    if (!text) {
      reset();
      return *this;
    }
    std::string t(*text);
    return set(t);
  }
  SecretText& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  void reset() {
    wipe_bytes(value_.data(), value_.capacity());
    std::string().swap(value_);
    held_ = false;
  }
  bool has_value() const { return held_; }
  explicit operator bool() const { return held_; }
  const std::string& operator*() const { return value_; }
  const std::string* operator->() const { return &value_; }

 private:
  // Takes text's buffer over and wipes what a short text leaves in text.
  SecretText& set(std::string& text) {
    reset();
    value_.swap(text);
    wipe_bytes(text.data(), text.capacity());
    held_ = true;
    return *this;
  }
  std::string value_;
  bool held_ = false;
};

// The bytes of a file image on their way into a ReplacementFile: buffered,
// and sealed from seal_with() on.
class SealingWriter {
 public:
  explicit SealingWriter(ReplacementFile& file);
  SealingWriter(const SealingWriter&) = delete;
  SealingWriter& operator=(const SealingWriter&) = delete;
  ~SealingWriter();

  // Seals all that follows with the password: writes the header. Call before
  // the first write.
  bool seal_with(const std::string& password);
  bool write(const void* data, std::size_t n);
  // Writes out what is buffered and, when sealed, the tag.
  bool finish();

  bool failed() const { return failed_; }
  // errno of the failure; 0 when the cipher failed.
  int error() const { return error_; }

 private:
  struct Cipher;
  bool flush();
  bool put(const unsigned char* p, std::size_t n);
  bool cipher_failed();

  ReplacementFile& file_;
  std::unique_ptr<Cipher> cipher_;
  std::vector<unsigned char> buf_;
  std::vector<unsigned char> sealed_;
  bool failed_ = false;
  int error_ = 0;
};

// Key-derivation iterations of a newly sealed file unless changed below.
inline constexpr std::uint32_t SEAL_KDF_ITERATIONS = 600000;

// The iteration count of files sealed from now on, clamped to what readers
// accept; 0 restores the standard count. For tests: the standard count costs
// a good fraction of a second per file.
void sealed_file_set_kdf_iterations(std::uint32_t n);

// Fuzzing support: from now on key derivation runs at most n iterations (0
// lifts the limit), so that inputs with any count read fast; a file whose
// count is higher then fails its tag, as with a wrong password.
void sealed_file_limit_kdf_iterations(std::uint32_t n);
