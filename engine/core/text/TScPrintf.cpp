/*
 * Expands printf-style formats into a caller's buffer, into new memory, or into a mere count. The
 * core copies literal runs; at a conversion it parses the field between '%' and the letter, takes
 * the argument from a source object and hands both to an emitter, which writes through a sink that
 * stores what fits and counts the rest. The source is a template parameter: one kind reads a
 * va_list, the other records which argument kinds were asked for, so the format check runs the
 * same parsing as real output. Allocation formats twice, first to measure.
 */
#include "engine/core/text/TScPrintf.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kUnlimited = 0xFFFFFF;
// Width and precision digits stop growing here; output counts are 64-bit, results saturate.
constexpr int64_t kFieldCap = 100000000;

const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";

// Stores characters while the count is below the limit; counts every one.
class Sink {
public:
    // One byte is held back for the terminator: size 10 stores at most 9 characters. With size 0
    // or less the buffer is dropped and the limit is 0, so nothing is written, not even the
    // terminator.
    Sink(char* buffer, int32_t size) : buffer_(size > 0 ? buffer : nullptr), limit_(buffer_ ? size - 1 : 0) {}

    void put(char c) {
        if (count_ < limit_)
            buffer_[count_] = c;
        ++count_;
    }
    void write(const char* s, int64_t n) {
        const int64_t room = limit_ - count_;
        if (room > 0 && n > 0)
            std::memcpy(buffer_ + count_, s, static_cast<size_t>(n < room ? n : room));
        count_ += n;
    }
    void repeat(char c, int64_t n) {
        // Callers pass width minus length unchecked, so a negative count is the normal case for a
        // value wider than its field.
        if (n <= 0)
            return;
        const int64_t room = limit_ - count_;
        if (room > 0)
            std::memset(buffer_ + count_, c, static_cast<size_t>(n < room ? n : room));
        count_ += n;
    }
    int32_t finish() {
        // The terminator goes after the last stored character, or at the limit when the text was
        // cut. The result includes it, so "abc" returns 4, and it saturates at INT32_MAX, which
        // tscVformatAlloc takes as too large.
        if (buffer_)
            buffer_[count_ < limit_ ? count_ : limit_] = 0;
        return count_ + 1 >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(count_ + 1);
    }

private:
    char* buffer_;
    int64_t limit_;
    int64_t count_ = 0;
};

// va_list is an array type on x86-64; wrapping it lets helpers take it by reference.
class VaSource {
public:
    // Works on a copy, so the caller's list is not advanced and can serve another pass. The
    // destructor ends the copy, and copying the object is disabled so that it is ended once.
    explicit VaSource(va_list args) { va_copy(args_, args); }
    ~VaSource() { va_end(args_); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    int nextInt() { return va_arg(args_, int); }
    unsigned nextUnsigned() { return va_arg(args_, unsigned); }
    double nextDouble() { return va_arg(args_, double); }
    const char* nextString() { return va_arg(args_, const char*); }
    uintptr_t nextPointer() { return reinterpret_cast<uintptr_t>(va_arg(args_, void*)); }

private:
    va_list args_;
};

// Runs the formatter without arguments and notes what kind of argument each read would take:
// 'd' integer, 'f' double, 's' text, 'p' pointer.
class RecordingSource {
public:
    int nextInt() {
        note('d');
        return 0;
    }
    unsigned nextUnsigned() {
        note('d');
        return 0;
    }
    double nextDouble() {
        note('f');
        return 0.0;
    }
    const char* nextString() {
        note('s');
        return "";
    }
    uintptr_t nextPointer() {
        note('p');
        return 0;
    }

    static constexpr int kMaxKinds = 64;
    char kinds[kMaxKinds];
    int count = 0;
    // Past 64 arguments the kinds are no longer stored; the flag then makes tscCheckFormat refuse
    // the format instead of comparing a partial list.
    bool overflow = false;

private:
    void note(char kind) {
        if (count < kMaxKinds)
            kinds[count++] = kind;
        else
            overflow = true;
    }
};

bool isConversion(char c) {
    // The test for 0 is needed because strchr also finds the terminator of its search string,
    // which would make the end of a format look like a conversion.
    return c != 0 && std::strchr("diuxXpobcsfeEgG%", c) != nullptr;
}
bool isFlagChar(char c) {
    return c != 0 && std::strchr("-+0123456789.*#hlL", c) != nullptr;
}

char argumentKind(char conversion) {
    switch (conversion) {
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return 'f';
        case 's':
            return 's';
        case 'p':
            return 'p';
        case '%':
            return 0;
        default:
            return isConversion(conversion) ? 'd' : 0;
    }
}

struct Field {
    bool left = false;
    bool plus = false;
    bool zero = false;
    int64_t width = 0;
    bool hasPrecision = false;
    int64_t precision = 0;
};

void addDigit(int64_t& v, char c) {
    v = v * 10 + (c - '0');
    // Clamping at each digit keeps the product far inside 64 bits however many digits follow: a
    // width of 999999999 becomes 100000000.
    if (v > kFieldCap)
        v = kFieldCap;
}

// Reads flags, width and precision between '%' and the conversion character. Arguments for '*'
// are taken only here, after the conversion is known to be valid.
template <typename Source>
Field parseField(const char* p, const char* conv, Source& src) {
    Field f;
    bool inPrecision = false;
    bool sawWidthDigit = false;
    for (; p < conv; ++p) {
        const char c = *p;
        if (c == '-') {
            f.left = true;
        } else if (c == '+') {
            f.plus = true;
        } else if (c == '0' && !sawWidthDigit && !inPrecision) {
            // Only a '0' ahead of the width digits is the flag: "%05d" sets zero and width 5,
            // while in "%10d" the '0' belongs to the width.
            f.zero = true;
        } else if (c >= '0' && c <= '9') {
            if (inPrecision) {
                addDigit(f.precision, c);
            } else {
                addDigit(f.width, c);
                sawWidthDigit = true;
            }
        } else if (c == '.') {
            inPrecision = true;
            f.hasPrecision = true;
            f.precision = 0;
        } else if (c == '*') {
            const int64_t v = src.nextInt();
            if (inPrecision) {
                // A negative precision means "none", as in C, rather than a negative digit count.
                f.precision = v < 0 ? 0 : (v > kFieldCap ? kFieldCap : v);
                f.hasPrecision = v >= 0;
            } else {
                // A negative width pads nothing (and keeps later digits from running away).
                f.width = v < 0 ? 0 : (v > kFieldCap ? kFieldCap : v);
            }
        }
    }
    return f;
}

void emitInteger(Sink& out, const Field& f, uint64_t magnitude, char sign, unsigned base,
                 const char* digitSet) {
    // Room for a 64-bit value even in base 2. Digits come out lowest first and are written back in
    // reverse; the do loop makes 0 print as one digit.
    char digits[64];
    int n = 0;
    do {
        digits[n++] = digitSet[magnitude % base];
        magnitude /= base;
    } while (magnitude);

    // len is sign plus digits; working adds the zeros a precision asks for. "%+8.5d" with 42 gives
    // len 3 and working 6, hence two blanks, '+', three zeros and 42.
    const int64_t len = n + (sign ? 1 : 0);
    int64_t working = len;
    if (f.hasPrecision && f.precision + (sign ? 1 : 0) > len)
        working = f.precision + (sign ? 1 : 0);
    const bool zeroPad = f.zero && !f.hasPrecision;

    if (!f.left) {
        if (zeroPad) {
            // With zero padding the sign must come before the zeros: -42 in "%05d" becomes -0042,
            // not 00-42.
            if (sign)
                out.put(sign);
            out.repeat('0', f.width - working);
        } else {
            out.repeat(' ', f.width - working);
            if (sign)
                out.put(sign);
        }
    } else if (sign) {
        out.put(sign);
    }
    out.repeat('0', working - len);
    while (n > 0) out.put(digits[--n]);
    if (f.left)
        out.repeat(' ', f.width - working);
}

void emitChar(Sink& out, const Field& f, char c) {
    const bool zeroPad = f.zero && !f.hasPrecision;
    if (!f.left)
        out.repeat(zeroPad ? '0' : ' ', f.width - 1);
    out.put(c);
    if (f.left)
        out.repeat(' ', f.width - 1);
}

void emitText(Sink& out, const Field& f, const char* text) {
    if (!text)
        text = "";
    int64_t len;
    // Only a precision above 0 cuts the text; with 0 the whole text is printed. The memchr search
    // stays within the precision, so "%.4s" can print a 4-byte array that has no terminator.
    if (f.hasPrecision && f.precision > 0) {
        const void* end = std::memchr(text, 0, static_cast<size_t>(f.precision));
        len = end ? static_cast<const char*>(end) - text : f.precision;
    } else {
        len = static_cast<int64_t>(std::strlen(text));
    }
    if (!f.left)
        out.repeat(f.zero ? '0' : ' ', f.width - len);
    out.write(text, len);
    if (f.left)
        out.repeat(' ', f.width - len);
}

// A number or word with an optional '-' padded to the field; zeros go after the sign.
void emitPadded(Sink& out, const Field& f, bool negative, const char* body, int64_t bodyLen, int64_t fieldLen,
                bool zeroPad) {
    if (!f.left) {
        if (zeroPad) {
            if (negative)
                out.put('-');
            out.repeat('0', f.width - fieldLen);
        } else {
            out.repeat(' ', f.width - fieldLen);
            if (negative)
                out.put('-');
        }
    } else if (negative) {
        out.put('-');
    }
    out.write(body, bodyLen);
    if (f.left)
        out.repeat(' ', f.width - fieldLen);
}

uint64_t pow10u(int64_t e) {
    uint64_t v = 1;
    for (int64_t i = 0; i < e; ++i) v *= 10;
    return v;
}

void emitFloat(Sink& out, const Field& f, double value, char conv) {
    const int64_t precision = f.hasPrecision ? f.precision : 6;
    // NaN and -0.0 both compare as not below zero, so neither gets a '-'.
    const bool negative = value < 0;
    if (std::isnan(value) || std::isinf(value)) {
        const char* word = std::isnan(value) ? "nan" : "inf";
        emitPadded(out, f, negative, word, 3, 3 + (negative ? 1 : 0), false);
        return;
    }
    double mag = std::fabs(value);
    // g and G switch to the exponent form at 10 million and use plain decimals for anything
    // smaller, however tiny.
    const bool exponentForm =
        conv == 'e' || conv == 'E' || ((conv == 'g' || conv == 'G') && mag >= 10000000.0);
    int exponent = 0;
    // Brings the value into the range from 1 up to 10 and counts the steps: 12345678 becomes
    // 1.2345678 with exponent 7. Zero is kept out because multiplying it by 10 would never reach
    // 1.
    if (exponentForm && mag != 0.0) {
        while (mag >= 10.0) {
            mag *= 0.1;
            ++exponent;
        }
        while (mag < 1.0) {
            mag *= 10.0;
            --exponent;
        }
    }
    // Adds half a unit of the last printed digit, so that cutting off the digits below it rounds:
    // 2.718 with precision 2 becomes 2.723 and prints 2.72, 1.999 becomes 2.004 and prints 2.00.
    // The limit keeps pow10u at 10^19 or less, which still fits 64 bits.
    if (precision < 19)
        mag += 5.0 / static_cast<double>(pow10u(precision + 1));

    // Beyond 2^63 the integer part does not fit 64 bits: print the largest value that does.
    uint64_t intPart;
    uint64_t fraction;
    if (mag >= 9223372036854775808.0) {
        intPart = INT64_MAX;
        fraction = 0;
    } else {
        intPart = static_cast<uint64_t>(mag);
        // The fraction becomes an 18-digit integer; dividing by scale from 10^17 downwards gives
        // its digits with leading zeros kept: 0.05 starts with 0, then 5.
        fraction = static_cast<uint64_t>((mag - static_cast<double>(intPart)) * 1e18);
    }

    // At most 19 integer digits, '.', 18 fraction digits, e+000.
    char body[48];
    int n = 0;
    char rev[20];
    int r = 0;
    do {
        rev[r++] = static_cast<char>('0' + intPart % 10);
        intPart /= 10;
    } while (intPart);
    const int intDigits = r;
    while (r > 0) body[n++] = rev[--r];
    // The point is written even when no decimals follow: 3 in "%.0f" prints as "3.", and fieldLen
    // counts it.
    body[n++] = '.';
    uint64_t scale = 100000000000000000ull;  // 10^17
    for (int64_t k = 0; k < precision && k < 18; ++k, scale /= 10) {
        body[n++] = static_cast<char>('0' + (fraction / scale) % 10);
    }
    if (exponentForm) {
        body[n++] = (conv == 'E' || conv == 'G') ? 'E' : 'e';
        body[n++] = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        body[n++] = static_cast<char>('0' + (e / 100) % 10);
        body[n++] = static_cast<char>('0' + (e / 10) % 10);
        body[n++] = static_cast<char>('0' + e % 10);
    }
    // For -1.5 in "%08.2f" this is 2 decimals, 1 integer digit, the point and the sign, so 5;
    // three zeros then follow the sign: -0001.50.
    const int64_t fieldLen = precision + intDigits + 1 + (exponentForm ? 5 : 0) + (negative ? 1 : 0);
    emitPadded(out, f, negative, body, n, fieldLen, f.zero);
}

// Relies on formatCore having checked the letter: the default branch is reached by f, e, E, g and
// G and reads a double, so a new letter in isConversion needs its own case here.
template <typename Source>
void emitConversion(Sink& out, const Field& f, char conv, Source& src) {
    switch (conv) {
        case 'd':
        case 'i': {
            const int v = src.nextInt();
            // Magnitude through 64 bits so that INT_MIN prints in full without overflow.
            const uint64_t mag =
                v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
            const char sign = v < 0 ? '-' : (f.plus ? '+' : 0);
            emitInteger(out, f, mag, sign, 10, kLowerDigits);
            break;
        }
        case 'u':
            emitInteger(out, f, src.nextUnsigned(), 0, 10, kLowerDigits);
            break;
        case 'x':
            emitInteger(out, f, src.nextUnsigned(), 0, 16, kLowerDigits);
            break;
        case 'X':
            emitInteger(out, f, src.nextUnsigned(), 0, 16, kUpperDigits);
            break;
        case 'p':
            emitInteger(out, f, src.nextPointer(), 0, 16, kUpperDigits);
            break;
        case 'o':
            emitInteger(out, f, src.nextUnsigned(), 0, 8, kLowerDigits);
            break;
        case 'b':
            emitInteger(out, f, src.nextUnsigned(), 0, 2, kLowerDigits);
            break;
        case 'c':
            emitChar(out, f, static_cast<char>(src.nextInt()));
            break;
        case 's':
            emitText(out, f, src.nextString());
            break;
        case '%':
            out.put('%');
            break;
        default:
            emitFloat(out, f, src.nextDouble(), conv);
            break;
    }
}

template <typename Source>
int32_t formatCore(Sink& out, const char* format, Source& src) {
    if (format) {
        const char* p = format;
        while (*p) {
            if (*p != '%') {
                const char* run = p;
                while (*p && *p != '%') ++p;
                out.write(run, p - run);
                continue;
            }
            // The scan to the letter comes before any argument is read, so a rejected sequence
            // such as "%5n" leaves the arguments in step for the conversions after it.
            const char* conv = p + 1;
            while (isFlagChar(*conv)) ++conv;
            if (!isConversion(*conv)) {
                // Not a conversion: the '%' is ordinary text and so is everything after it.
                out.put('%');
                ++p;
                continue;
            }
            const Field f = parseField(p + 1, conv, src);
            emitConversion(out, f, *conv, src);
            p = conv + 1;
        }
    }
    return out.finish();
}

}  // namespace

int32_t tscVsnprintf(char* buffer, int32_t size, const char* format, va_list args) {
    Sink out(buffer, size);
    VaSource src(args);
    return formatCore(out, format, src);
}

int32_t tscSnprintf(char* buffer, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = tscVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int32_t tscVsprintf(char* buffer, const char* format, va_list args) {
    return tscVsnprintf(buffer, kUnlimited, format, args);
}

int32_t tscSprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = tscVsnprintf(buffer, kUnlimited, format, args);
    va_end(args);
    return n;
}

char* tscVformatAlloc(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    char scratch[4];
    const int32_t n = tscVsnprintf(scratch, 0, format, measure);
    va_end(measure);
    if (n == INT32_MAX)
        return nullptr;  // output too large to be held
    char* text = new (std::nothrow) char[static_cast<size_t>(n) + 1];
    if (!text)
        return nullptr;
    // n already includes the terminator, so n + 1 leaves room to spare, and the check for
    // INT32_MAX above keeps that sum from overflowing. args is still unread because the measuring
    // pass used its own copy.
    tscVsnprintf(text, n + 1, format, args);
    return text;
}

char* tscFormatAlloc(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = tscVformatAlloc(format, args);
    va_end(args);
    return text;
}

bool tscCheckFormat(const char* format, const char* expected) {
    RecordingSource src;
    Sink out(nullptr, 0);
    formatCore(out, format, src);
    if (src.overflow)
        return false;

    // Items are single conversion characters separated by commas; blanks around them are allowed.
    int index = 0;
    const char* p = expected ? expected : "";
    while (*p == ' ' || *p == '\t') ++p;
    while (*p) {
        // Maps the expected letter to its kind, so "x" equals "d". "%-*s %5.1f" records d, s, f
        // and therefore matches "d,s,f" but not "s,f".
        const char kind = *p == '*' ? 'd' : argumentKind(*p);
        if (!kind || index >= src.count || src.kinds[index] != kind)
            return false;
        ++index;
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == ',') {
            ++p;
            while (*p == ' ' || *p == '\t') ++p;
            if (!*p)
                return false;  // a trailing comma promises an argument that is not named
        } else if (*p) {
            return false;
        }
    }
    return index == src.count;
}
