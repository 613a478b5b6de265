/*
 * Checks the Rust literal writers against fixed cases (string escapes, float forms, byte lists),
 * then round-trips sampled texts and floats through rustc. In the round trip each value becomes
 * one Rust constant and one expected output line, in the same order: texts, then f32, then f64.
 * The compiled program prints each value's bytes or bits in the same format that hex_bytes and
 * bits_or_nan produce here, so the two outputs can be compared line by line. All samples are drawn
 * from one seeded generator, so every run builds the same program.
 */
#include "types/literals.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <unistd.h>

#include "support/fixture.h"

namespace tolvane::literal_test {
namespace {

// Encodes code points as UTF-8 with ICU's U8_APPEND, up to four bytes each. A value it cannot
// encode, such as a surrogate, sets error and fails the current test. For example, U'é' (0xe9)
// appends the two bytes c3 a9.
std::string utf8(std::u32string_view code_points) {
    std::string out;
    for (char32_t c : code_points) {
        uint8_t buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        EXPECT_FALSE(error);
        out.append(reinterpret_cast<const char*>(buffer), length);
    }
    return out;
}

TEST(Literals, StringEscapes) {
    struct Case {
        std::u32string text;
        std::string expected;
    };
    // Cases hold code points rather than bytes, so NUL and characters outside the basic plane can
    // be written without hand encoding; the expected text includes the quotes.
    const Case cases[] = {
        {U"", R"("")"},
        {U"plain text, it's fine", R"("plain text, it's fine")"},
        {U"a\"b\\c", R"("a\"b\\c")"},
        {std::u32string(U"\t\r\n") + U'\0' + U"1", R"("\t\r\n\01")"},
        {U"\\\n", R"("\\\n")"},  // a backslash before a line end must not join lines
        {U"é漢😀𐍈", "\"é漢😀𐍈\""},
        {U"\u0301x", "\"\u0301x\""},  // a lone combining mark stays as it is
        {U"\x01\x1b\x7f\u0085", R"("\u{1}\u{1b}\u{7f}\u{85}")"},
        {U"\u00a0\u2003\u3000\x0b\x0c", R"("\u{a0}\u{2003}\u{3000}\u{b}\u{c}")"},
        {U"\u2028\u2029", R"("\u{2028}\u{2029}")"},
        {U"\u200b\u200d\u202e\u2066\ufeff\u00ad", R"("\u{200b}\u{200d}\u{202e}\u{2066}\u{feff}\u{ad}")"},
        {U"\ue000\U000f0000\U0010fffd", R"("\u{e000}\u{f0000}\u{10fffd}")"},
        {U"\U0010ffff\ufffe\U000e0001\U0003fffe", R"("\u{10ffff}\u{fffe}\u{e0001}\u{3fffe}")"},
        {U"\ufe0f\u3164", R"("\u{fe0f}\u{3164}")"},
    };
    for (const auto& c : cases) {
        std::string text = utf8(c.text);
        EXPECT_EQ(rust_string_literal(text), c.expected) << text;
    }
}

TEST(Literals, FloatForms) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    // The negated NaN below is expected to give the same "f32::NAN" as the positive one, so a
    // NaN's sign does not reach the literal.
    const float nan32 = std::numeric_limits<float>::quiet_NaN();
    const double nan64 = std::numeric_limits<double>::quiet_NaN();
    const double inf64 = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {float_literal(1.0f), "1e0"},
        {float_literal(0.5f), "5e-1"},
        {float_literal(1234.5f), "1.2345e3"},
        {float_literal(0.0f), "0e0"},
        {float_literal(-0.0f), "-0e0"},
        {float_literal(0.1f), "1e-1"},
        {float_literal(-2.5e-7f), "-2.5e-7"},
        {float_literal(std::numeric_limits<float>::max()), "3.4028235e38"},
        {float_literal(std::numeric_limits<float>::denorm_min()), "1e-45"},
        {float_literal(std::numeric_limits<float>::min()), "1.1754944e-38"},
        {float_literal(nan32), "f32::NAN"},
        {float_literal(-nan32), "f32::NAN"},
        {float_literal(std::numeric_limits<float>::infinity()), "f32::INFINITY"},
        {float_literal(-std::numeric_limits<float>::infinity()), "f32::NEG_INFINITY"},
        // Ties between two shortest forms go to the one farther from zero.
        {float_literal(0x1p-12f), "2.4414063e-4"},
        {float_literal(-0x1p-12f), "-2.4414063e-4"},
        {float_literal(262.015625f), "2.6201563e2"},
        {float_literal(263.484375f), "2.6348438e2"},
        {float_literal(0x1p-25), "2.9802322387695313e-8"},
        {float_literal(0.1), "1e-1"},
        {float_literal(static_cast<double>(0.1f)), "1.0000000149011612e-1"},
        {float_literal(1e100), "1e100"},
        {float_literal(123456789.0), "1.23456789e8"},
        {float_literal(-0.0), "-0e0"},
        {float_literal(std::numeric_limits<double>::denorm_min()), "5e-324"},
        {float_literal(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
        {float_literal(nan64), "f64::NAN"},
        {float_literal(inf64), "f64::INFINITY"},
        {float_literal(-inf64), "f64::NEG_INFINITY"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Literals, DataBytes) {
    // An empty span gives "[]" with no separator; other bytes are written in decimal, joined by ",
    // ", never in hex.
    EXPECT_EQ(data_literal({}), "[]");
    const uint8_t bytes[] = {1, 0, 255, 16};
    EXPECT_EQ(data_literal(bytes), "[1, 0, 255, 16]");
}

// ---- Round trip through the Rust compiler ----

std::string find_rustc() {
    // The error_code overload makes a missing or unreadable path return false instead of throwing;
    // access() then checks the execute permission.
    auto executable = [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
    };
    // The search order is RUSTC, then each PATH entry, then cargo's bin directory. An empty result
    // makes the round-trip test skip rather than fail.
    if (const char* env = std::getenv("RUSTC"); env && executable(env)) return env;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        // Empty PATH entries are skipped rather than tried as a relative path.
        for (std::string dir; std::getline(dirs, dir, ':');) {
            if (!dir.empty() && executable(std::filesystem::path(dir) / "rustc")) return dir + "/rustc";
        }
    }
    const char* cargo_home = std::getenv("CARGO_HOME");
    const char* home = std::getenv("HOME");
    // CARGO_HOME wins over HOME/.cargo; with neither set, cargo stays empty and that check is
    // skipped.
    std::filesystem::path cargo = cargo_home ? std::filesystem::path(cargo_home)
                                             : home ? std::filesystem::path(home) / ".cargo" : std::filesystem::path();
    if (!cargo.empty() && executable(cargo / "bin" / "rustc")) return (cargo / "bin" / "rustc").string();
    return "";
}

// Writes two lowercase hex digits per byte, matching Rust's {:02x}; the three-char buffer holds
// the digits and the terminator. Iterating over unsigned char keeps bytes of 0x80 and above from
// sign-extending; "é" gives "c3a9".
std::string hex_bytes(std::string_view bytes) {
    std::string out;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// A NaN is written as "nan" alone, because the Rust side prints only that for any NaN, so its
// payload and sign are not compared. Other values give their raw bits, zero-padded to 8 or 16 hex
// digits; 1.0f gives 3f800000.
template <class Bits, class F>
std::string bits_or_nan(F value) {
    if (std::isnan(value)) return "nan";
    char digits[24];
    std::snprintf(digits, sizeof digits, sizeof(Bits) == 4 ? "%08llx" : "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<Bits>(value)));
    return digits;
}

// A code point drawn from any plane, surrogates excluded.
char32_t random_code_point(std::mt19937& random) {
    // Picks a plane from 0 to 16 and a uniform low 16 bits, so the result never exceeds 0x10ffff.
    // It redraws only on a surrogate, which is possible only in plane 0.
    for (;;) {
        char32_t plane = std::uniform_int_distribution<uint32_t>(0, 16)(random);
        char32_t c = (plane << 16) | std::uniform_int_distribution<uint32_t>(0, 0xffff)(random);
        if (c < 0xd800 || c > 0xdfff) return c;
    }
}

std::vector<std::string> sample_texts(std::mt19937& random) {
    // The specials are pushed first, so they sit at fixed indices ahead of the random texts.
    const std::u32string specials[] = {
        U"", U"\"", U"\\", U"\\\"", std::u32string(1, U'\0'), std::u32string(U"a") + U'\0' + U"7", U"\r\n\t",
        U"\u0301", U"\u0301\u0302a", U"\\u{41}", U"'", U"\u202e\u2066", U"\ufeffbom", U"\U0010ffff", U"\u0085",
        U"tail\\", U"\x7f\x1b", U"\u2028", U"a\u200db",
    };
    // Characters that tend to break literals, mixed into the random texts.
    const std::u32string tricky = U"\"\\\n\r\t'{}\x1b\x7f\u0085\u00a0\u0301\u200b\u2028\u202e\ufeff";
    std::vector<std::string> texts;
    for (const auto& s : specials) texts.push_back(utf8(s));
    // Makes 400 random texts of 0 to 12 characters each. Each draw of 0 to 9 gives NUL 1 time in
    // 10, a tricky character 2 in 10, ASCII including controls 2 in 10, and any plane's code point
    // 5 in 10.
    for (int i = 0; i < 400; ++i) {
        std::u32string text;
        int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int k = 0; k < length; ++k) {
            int pick = std::uniform_int_distribution<int>(0, 9)(random);
            if (pick == 0) {
                text += U'\0';
            } else if (pick <= 2) {
                text += tricky[std::uniform_int_distribution<size_t>(0, tricky.size() - 1)(random)];
            } else if (pick <= 4) {
                text += static_cast<char32_t>(std::uniform_int_distribution<int>(0, 0x7f)(random));
            } else {
                text += random_code_point(random);
            }
        }
        texts.push_back(utf8(text));
    }
    return texts;
}

template <class Bits, class F>
std::vector<F> sample_floats(std::mt19937& random) {
    using Limits = std::numeric_limits<F>;
    // The fixed edge values include both zeros, both NaN signs, a signalling NaN and the largest
    // subnormal, which is nextafter(min, 0).
    std::vector<F> values = {F(0),
                             -F(0),
                             F(1),
                             F(0.1),
                             F(-1234.5),
                             Limits::min(),
                             Limits::max(),
                             Limits::lowest(),
                             Limits::denorm_min(),
                             -Limits::denorm_min(),
                             std::nextafter(Limits::min(), F(0)),
                             Limits::epsilon(),
                             Limits::infinity(),
                             -Limits::infinity(),
                             Limits::quiet_NaN(),
                             -Limits::quiet_NaN(),
                             Limits::signaling_NaN()};
    // Ties: two shortest digit strings read back to the value and lie
    // equally near it (2^-12 is 2.4414062e-4 or 2.4414063e-4 as a float32).
    std::vector<uint64_t> ties = {0x3e60000000000000, 0xbeb2000000000000, 0x3e70000000000000, 0x3f10600000000000};
    // For float, the 64-bit patterns are replaced before the cast below, so narrowing to 32 bits
    // never truncates them.
    if constexpr (sizeof(Bits) == 4) ties = {0x39800000, 0xb9800000, 0x43830200, 0x4383be00, 0x44efe900};
    for (uint64_t bits : ties) values.push_back(std::bit_cast<F>(static_cast<Bits>(bits)));
    // A default-constructed uniform distribution spans all of Bits. Random patterns can therefore
    // be NaN, infinite, subnormal or negative, and there are 600 of them.
    std::uniform_int_distribution<Bits> any_bits;
    for (int i = 0; i < 600; ++i) values.push_back(std::bit_cast<F>(any_bits(random)));
    // Subnormals: exponent bits all zero.
    constexpr Bits mantissa = (Bits(1) << (Limits::digits - 1)) - 1;
    // Masking to the low digits-1 bits clears the sign and exponent: for float, digits is 24, so
    // the mask is 0x7fffff. The result is zero or a positive subnormal.
    for (int i = 0; i < 100; ++i) values.push_back(std::bit_cast<F>(static_cast<Bits>(any_bits(random) & mantissa)));
    return values;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts and floats written as Rust constants, compiled, and printed back as
// bytes and bits by the compiled program: the literal must denote exactly
// the value it was made from, and a finite float's literal must be the text
// Rust's `{:e}` writes for it.
TEST(Literals, RustReadsBackEveryValue) {
    std::string rustc = find_rustc();
    if (rustc.empty()) GTEST_SKIP() << "rustc not found (set RUSTC or put it on PATH)";

    // The fixed seed makes failures repeat. Texts, floats and doubles draw in that order from one
    // generator, so changing one sample count changes every later sample.
    std::mt19937 random(20240611);
    auto texts = sample_texts(random);
    auto floats = sample_floats<uint32_t, float>(random);
    auto doubles = sample_floats<uint64_t, double>(random);

    std::string program;
    std::string expected;
    // Writes "T0, T1, ..." with a trailing comma, which a Rust array literal accepts.
    auto list = [&](std::string_view prefix, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += std::string(prefix) + std::to_string(i) + ", ";
        return out;
    };
    // Constant Ti and the i-th expected line both come from texts[i]; each expected line is "t"
    // plus the text's bytes in hex.
    for (size_t i = 0; i < texts.size(); ++i) {
        program += "pub const T" + std::to_string(i) + ": &str = " + rust_string_literal(texts[i]) + ";\n";
        expected += "t " + hex_bytes(texts[i]) + "\n";
    }
    // Finite values are also printed with Rust's `{:e}`, which must write
    // the very text of the literal.
    auto formatted = [](const std::string& literal, bool finite) { return finite ? " " + literal : std::string(); };
    for (size_t i = 0; i < floats.size(); ++i) {
        program += "pub const F" + std::to_string(i) + ": f32 = " + float_literal(floats[i]) + ";\n";
        expected += "f " + bits_or_nan<uint32_t>(floats[i]) +
                    formatted(float_literal(floats[i]), std::isfinite(floats[i])) + "\n";
    }
    for (size_t i = 0; i < doubles.size(); ++i) {
        program += "pub const D" + std::to_string(i) + ": f64 = " + float_literal(doubles[i]) + ";\n";
        expected += "d " + bits_or_nan<uint64_t>(doubles[i]) +
                    formatted(float_literal(doubles[i]), std::isfinite(doubles[i])) + "\n";
    }
    // The generated main walks the same three arrays in the same order as the expected lines and
    // prints the same prefixes, so line n of its output matches line n of expected.
    program += R"(
fn main() {
    let texts: &[&str] = &[)" + list("T", texts.size()) + R"(];
    let floats: &[f32] = &[)" + list("F", floats.size()) + R"(];
    let doubles: &[f64] = &[)" + list("D", doubles.size()) + R"(];
    for t in texts {
        print!("t ");
        for b in t.bytes() { print!("{:02x}", b); }
        println!();
    }
    for f in floats {
        if f.is_nan() { println!("f nan"); }
        else if f.is_finite() { println!("f {:08x} {:e}", f.to_bits(), f); }
        else { println!("f {:08x}", f.to_bits()); }
    }
    for d in doubles {
        if d.is_nan() { println!("d nan"); }
        else if d.is_finite() { println!("d {:016x} {:e}", d.to_bits(), d); }
        else { println!("d {:016x}", d.to_bits()); }
    }
}
)";

    auto dir = testing::temp_dir("literals");
    std::ofstream(dir / "literals.rs", std::ios::binary) << program;
    // Each path is single-quoted for the shell. rustc's messages go to rustc.txt, and the first
    // 8000 characters are shown if compilation fails.
    std::string compile = "'" + rustc + "' --edition 2021 -o '" + (dir / "literals").string() + "' '" +
                          (dir / "literals.rs").string() + "' > '" + (dir / "rustc.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << "rustc refused the literals:\n"
                                               << read_file(dir / "rustc.txt").substr(0, 8000);
    std::string run = "'" + (dir / "literals").string() + "' > '" + (dir / "out.txt").string() + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string actual = read_file(dir / "out.txt");

    // Compare line by line so that a failure names the value.
    std::stringstream expected_lines(expected), actual_lines(actual);
    std::string want, got;
    size_t index = 0;
    // Each expected line at index n comes from program line n, because constants and expected
    // lines are written one for one in the same order. The loop at the mismatch fetches that
    // source line to name the value.
    while (std::getline(expected_lines, want)) {
        // If the output is short, the test stops here instead of comparing the remaining lines
        // against nothing.
        ASSERT_TRUE(std::getline(actual_lines, got)) << "output ends early at line " << index;
        if (want != got) {
            std::string source;
            std::stringstream program_lines(program);
            for (size_t k = 0; k <= index && std::getline(program_lines, source);) ++k;
            ADD_FAILURE() << "line " << index << ": expected " << want << ", got " << got << "\n  from " << source;
        }
        ++index;
    }
    // Output longer than expected also fails, naming the first extra line.
    EXPECT_FALSE(std::getline(actual_lines, got)) << "extra output: " << got;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::literal_test
