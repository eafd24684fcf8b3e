// CRC-32 with the polynomial of zip and PNG (0x04C11DB7, bits taken lowest
// first, register started and finished inverted): the check a mod keeps of
// each texture's expanded bytes. A patch run sums every texture it writes and
// Create Mod every texture it packs, tens of megabytes each, so the sum is
// taken two ways that give the same value:
//
// - Eight tables, eight bytes a step: the byte-wise table sum (row 0) with
//   its chain of dependent look-ups cut to one per eight bytes. Every machine.
//
// - Folding with carry-less multiplication, where the processor has it
//   (x86-64 PCLMULQDQ). The sum is the remainder of the message polynomial
//   (times x^32) by the CRC polynomial P, and a remainder does not change
//   when a part of the message is replaced by anything congruent to it
//   modulo P. A 128-bit piece X followed by D more bits contributes
//   X * x^D; splitting X into its first 64 bits H and its last 64 bits L,
//   X * x^128 = H * x^192 + L * x^128 = H * (x^192 mod P) + L * (x^128 mod P),
//   two 64 x 32-bit products of fewer than 128 bits, which are simply XORed
//   onto the piece 128 bits further on. Four such pieces are carried 512 bits
//   at a time (the multiplications of one step do not wait for each other),
//   then folded into one, then piece by piece up to the last 16 bytes. What
//   is left is 128 bits congruent to everything read: its table sum (from a
//   register of 0) is the sum of the message so far, and the tail follows
//   by table.
//
//   Bits are taken lowest first, so a 64-bit lane v stands for the
//   polynomial sum of v_j x^(63-j), and the carry-less product of two such
//   lanes, read as a 128-bit register the same way, is x * A * B. Each
//   constant is therefore x^(e-1) mod P for a wanted factor x^e; they are
//   worked out below from P rather than written as opaque numbers.
#include "container/crc32.h"

#include "io/file.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TR_CRC32_FOLDING 1
#endif

namespace tr {

namespace {

constexpr uint32_t ReflectedPolynomial = 0xEDB88320u; // P, bits lowest first
constexpr uint64_t Polynomial = 0x104C11DB7ull;        // P with x^32, bit e = x^e

using Tables = std::array<std::array<uint32_t, 256>, 8>;

const Tables& tables()
{
    static const Tables table = [] {
        Tables t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? ReflectedPolynomial ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
        return t;
    }();
    return table;
}

// The running register (not inverted here) over more bytes, by table.
uint32_t updateByTable(uint32_t crc, const uint8_t* bytes, size_t count)
{
    const Tables& table = tables();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint32_t low = crc ^ getU32(bytes + i);
        const uint32_t high = getU32(bytes + i + 4);
        crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
              table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^ table[1][(high >> 16) & 0xFF] ^
              table[0][high >> 24];
    }
    for (; i < count; ++i)
        crc = table[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef TR_CRC32_FOLDING

// x^e mod P as a 64-bit lane (bit 63 - k holds x^k).
constexpr uint64_t laneOfPower(int e)
{
    uint64_t r = 1; // bit k = x^k
    for (int i = 0; i < e; ++i) {
        r <<= 1;
        if (r >> 32)
            r ^= Polynomial;
    }
    uint64_t lane = 0;
    for (int k = 0; k < 32; ++k)
        if (r >> k & 1)
            lane |= uint64_t(1) << (63 - k);
    return lane;
}

// Factors that move a 128-bit piece forward by 512 and by 128 bits: for its
// first half x^(D+64), for its second x^D, each as x^(e-1) mod P.
constexpr uint64_t By512First = laneOfPower(512 + 64 - 1);
constexpr uint64_t By512Second = laneOfPower(512 - 1);
constexpr uint64_t By128First = laneOfPower(128 + 64 - 1);
constexpr uint64_t By128Second = laneOfPower(128 - 1);

constexpr size_t FoldStep = 64; // bytes read per step of the four pieces

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i piece, __m128i factors, __m128i next)
{
    const __m128i first = _mm_clmulepi64_si128(piece, factors, 0x00);
    const __m128i second = _mm_clmulepi64_si128(piece, factors, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

__attribute__((target("pclmul,sse2"))) uint32_t updateByFolding(uint32_t crc, const uint8_t* bytes, size_t count)
{
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The register so far enters as an XOR onto the first 32 bits.
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(bytes + 16);
    __m128i x2 = load(bytes + 32);
    __m128i x3 = load(bytes + 48);
    bytes += FoldStep;
    count -= FoldStep;
    const __m128i by512 = _mm_set_epi64x(int64_t(By512Second), int64_t(By512First));
    for (; count >= FoldStep; bytes += FoldStep, count -= FoldStep) {
        x0 = fold(x0, by512, load(bytes));
        x1 = fold(x1, by512, load(bytes + 16));
        x2 = fold(x2, by512, load(bytes + 32));
        x3 = fold(x3, by512, load(bytes + 48));
    }
    const __m128i by128 = _mm_set_epi64x(int64_t(By128Second), int64_t(By128First));
    __m128i x = fold(x0, by128, x1);
    x = fold(x, by128, x2);
    x = fold(x, by128, x3);
    for (; count >= 16; bytes += 16, count -= 16)
        x = fold(x, by128, load(bytes));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return updateByTable(updateByTable(0, rest, sizeof rest), bytes, count);
}

bool canFold()
{
    static const bool has = __builtin_cpu_supports("pclmul"); // SSE2 every x86-64 has
    return has;
}

#endif

} // namespace

uint32_t crc32Of(const uint8_t* bytes, size_t count)
{
#ifdef TR_CRC32_FOLDING
    if (count >= FoldStep && canFold())
        return updateByFolding(0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
#endif
    return updateByTable(0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
}

} // namespace tr
