#include "core/sealed_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>

#include "core/core_state.h"
#include "core/file_io.h"

namespace {

constexpr std::array<unsigned char, 8> kMagic = {'R', 'V', 'E', '-', 'G', 'C', 'M', '1'};
constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kKeyBytes = 32;
static_assert(kSealHeaderBytes == kMagic.size() + kCountBytes + kSaltBytes + kNonceBytes);

constexpr std::uint32_t kIterations = SEAL_KDF_ITERATIONS;
// Counts a reader accepts: files of other writers may choose their own.
constexpr std::uint32_t kMinIterations = 1000;
constexpr std::uint32_t kMaxIterations = 10000000;
std::uint32_t& g_write_iterations = g_core_settings.kdf_iterations;
std::uint32_t& g_kdf_limit = g_core_settings.kdf_limit;

// Plain text is enciphered and deciphered in pieces of this size.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

const unsigned char* salt_of(const SealedHeader& h) {
  return h.bytes.data() + kMagic.size() + kCountBytes;
}
const unsigned char* nonce_of(const SealedHeader& h) { return salt_of(h) + kSaltBytes; }

struct Key {
  std::array<unsigned char, kKeyBytes> k{};
  ~Key() { OPENSSL_cleanse(k.data(), k.size()); }
};

bool derive_key(const std::string& password, const SealedHeader& h, Key& key) {
  std::uint32_t n = h.iterations();
  if (g_kdf_limit != 0) n = std::min(n, g_kdf_limit);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt_of(h),
                           static_cast<int>(kSaltBytes), static_cast<int>(n), EVP_sha256(),
                           static_cast<int>(kKeyBytes), key.k.data()) == 1;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-GCM for the header's nonce, keyed from the password, with the
// header authenticated. Null when the cipher cannot start.
CipherCtx start_gcm(bool encrypt, const std::string& password, const SealedHeader& h) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  Key key;
  if (!ctx || !derive_key(password, h, key)) return CipherCtx(nullptr, &EVP_CIPHER_CTX_free);
  int outl = 0;
  const bool ok =
      encrypt
          ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.k.data(), nonce_of(h)) == 1 &&
                EVP_EncryptUpdate(ctx.get(), nullptr, &outl, h.bytes.data(), kSealHeaderBytes) == 1
          : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.k.data(), nonce_of(h)) == 1 &&
                EVP_DecryptUpdate(ctx.get(), nullptr, &outl, h.bytes.data(), kSealHeaderBytes) == 1;
  if (!ok) return CipherCtx(nullptr, &EVP_CIPHER_CTX_free);
  return ctx;
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------

bool is_sealed_image(const unsigned char* data, std::size_t n) {
  return data && n >= kMagic.size() + kCountBytes &&
         std::equal(kMagic.begin(), kMagic.end(), data);
}

std::uint32_t sealed_image_iterations(const unsigned char* data) {
  const unsigned char* p = data + kMagic.size();
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

bool read_sealed_header(int fd, std::uint64_t size, SealedHeader& header,
                        std::uint64_t* body_bytes) {
  if (size < kSealOverheadBytes || !read_full_at(fd, header.bytes.data(), kSealHeaderBytes, 0) ||
      !is_sealed_image(header.bytes.data(), kSealHeaderBytes) ||
      header.iterations() < kMinIterations || header.iterations() > kMaxIterations)
    return false;
  if (body_bytes) *body_bytes = size - kSealOverheadBytes;
  return true;
}

UnsealResult unseal_file_body(int fd, const SealedHeader& header, std::uint64_t body_bytes,
                              const std::string& password, unsigned char* out) {
  CipherCtx ctx = start_gcm(false, password, header);
  if (!ctx) return UnsealResult::kNotAuthentic;
  std::vector<unsigned char> in(
      static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, body_bytes)));
  std::uint64_t done = 0;
  while (done < body_bytes) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), body_bytes - done));
    if (!read_full_at(fd, in.data(), n, kSealHeaderBytes + done)) return UnsealResult::kUnreadable;
    int outl = 0;
    if (EVP_DecryptUpdate(ctx.get(), out + done, &outl, in.data(), static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(outl) != n)
      return UnsealResult::kNotAuthentic;
    done += n;
  }
  unsigned char tag[kSealTagBytes];
  if (!read_full_at(fd, tag, kSealTagBytes, kSealHeaderBytes + body_bytes))
    return UnsealResult::kUnreadable;
  unsigned char tail[32];
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagBytes, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), tail, &outl) <= 0)
    return UnsealResult::kNotAuthentic;
  return UnsealResult::kOk;
}

void wipe_bytes(void* p, std::size_t n) {
  if (p && n) OPENSSL_cleanse(p, n);
}

// ---- Writing -----------------------------------------------------------------------

struct SealingWriter::Cipher {
  CipherCtx ctx{nullptr, &EVP_CIPHER_CTX_free};
};

SealingWriter::SealingWriter(ReplacementFile& file) : file_(file) { buf_.reserve(kChunkBytes); }

SealingWriter::~SealingWriter() = default;

bool SealingWriter::seal_with(const std::string& password) {
  SealedHeader h;
  std::copy(kMagic.begin(), kMagic.end(), h.bytes.begin());
  unsigned char* p = h.bytes.data() + kMagic.size();
  for (std::size_t i = 0; i < kCountBytes; ++i)
    p[i] = static_cast<unsigned char>(g_write_iterations >> (8 * i));
  if (RAND_bytes(p + kCountBytes, static_cast<int>(kSaltBytes + kNonceBytes)) != 1)
    return cipher_failed();
  auto cipher = std::make_unique<Cipher>();
  cipher->ctx = start_gcm(true, password, h);
  if (!cipher->ctx) return cipher_failed();
  cipher_ = std::move(cipher);
  return put(h.bytes.data(), h.bytes.size());
}

bool SealingWriter::write(const void* data, std::size_t n) {
  if (failed_) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const std::size_t take = std::min(n, kChunkBytes - buf_.size());
    buf_.insert(buf_.end(), p, p + take);
    p += take;
    n -= take;
    if (buf_.size() == kChunkBytes && !flush()) return false;
  }
  return true;
}

bool SealingWriter::finish() {
  if (failed_ || !flush()) return false;
  if (!cipher_) return true;
  unsigned char tail[32];
  unsigned char tag[kSealTagBytes];
  int outl = 0;
  if (EVP_EncryptFinal_ex(cipher_->ctx.get(), tail, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher_->ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagBytes, tag) != 1)
    return cipher_failed();
  return put(tail, static_cast<std::size_t>(outl)) && put(tag, kSealTagBytes);
}

bool SealingWriter::flush() {
  if (buf_.empty()) return true;
  bool ok;
  if (cipher_) {
    sealed_.resize(buf_.size() + 16);
    int outl = 0;
    if (EVP_EncryptUpdate(cipher_->ctx.get(), sealed_.data(), &outl, buf_.data(),
                          static_cast<int>(buf_.size())) != 1)
      return cipher_failed();
    ok = put(sealed_.data(), static_cast<std::size_t>(outl));
  } else {
    ok = put(buf_.data(), buf_.size());
  }
  buf_.clear();
  return ok;
}

bool SealingWriter::put(const unsigned char* p, std::size_t n) {
  if (!file_.write(p, n)) {
    error_ = file_.error();
    failed_ = true;
    return false;
  }
  return true;
}

bool SealingWriter::cipher_failed() {
  error_ = 0;
  failed_ = true;
  return false;
}

void sealed_file_set_kdf_iterations(std::uint32_t n) {
  g_write_iterations = n == 0 ? kIterations : std::clamp(n, kMinIterations, kMaxIterations);
}

void sealed_file_limit_kdf_iterations(std::uint32_t n) { g_kdf_limit = n; }
