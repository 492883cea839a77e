#pragma once
// Checks that explain themselves: the expression's text and, for a comparison, both values.
//
//     TESTRUN_CHECK(count_words("a b") == 2);   // stops the test when it does not hold
//     TESTRUN_EXPECT(name == "x");               // records the failure and goes on
//     TESTRUN_CHECK_THROWS_AS(std::stoi("x"), std::invalid_argument);
//     runner::check_equal(got, want);            // the same without macros
//
// Included by runner/test.hpp; not meant to be included alone.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace runner {

// Records a failed expectation of the running test, which goes on; the test fails when it ends.
// Outside a test run by the runner it stops at once, like `fail`.
void expect_failed(std::string message, Location where = Location::current());

namespace detail {

template <class T>
concept streamable = requires(std::ostream& out, const T& value) { out << value; };

template <class T>
concept string_like = std::convertible_to<const T&, std::string_view>;

template <class T>
concept printable_range = std::ranges::input_range<const T> && !string_like<T>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Text in double quotes, with quotes, backslashes and control bytes escaped so that the value
// reads on one line and trailing spaces show.
std::string quoted(std::string_view text);
std::string quoted_char(char c);
// A pointer's value in hexadecimal, the same on every platform.
std::string address(const volatile void* pointer);

template <class T>
constexpr bool printable() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_arithmetic_v<U> ||
                  std::is_pointer_v<U> || std::is_enum_v<U> || string_like<U> ||
                  std::is_same_v<U, std::nullopt_t>)
        return true;
    else if constexpr (is_optional<U>::value)
        return printable<typename U::value_type>();
    else if constexpr (streamable<U>)
        return true;
    else if constexpr (printable_range<U>)
        return printable<std::ranges::range_value_t<const U>>();
    else
        return false;
}

}  // namespace detail

// The text a check shows for `value`, chosen at compile time: strings quoted, characters in
// single quotes, enums as their underlying value, optionals as their value or "nullopt", ranges
// element by element, anything else through operator<<; "{?}" when nothing applies.
template <class T>
std::string describe(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (std::is_same_v<U, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<U, char>) {
        return detail::quoted_char(value);
    } else if constexpr (std::is_same_v<U, signed char> || std::is_same_v<U, unsigned char>) {
        return std::to_string(static_cast<int>(value));
    } else if constexpr (std::is_enum_v<U>) {
        return describe(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (detail::string_like<U>) {
        if constexpr (std::is_pointer_v<U>)
            if (value == nullptr) return "nullptr";
        return detail::quoted(std::string_view(value));
    } else if constexpr (std::is_same_v<U, std::nullopt_t>) {
        return "nullopt";
    } else if constexpr (detail::is_optional<U>::value) {
        return value ? describe(*value) : std::string("nullopt");
    } else if constexpr (std::is_integral_v<U>) {
        return std::to_string(value);
    } else if constexpr (std::is_pointer_v<U>) {
        return value == nullptr ? std::string("nullptr") : detail::address(value);
    } else if constexpr (detail::streamable<U>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (detail::printable_range<U>) {
        std::string text = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) text += ", ";
            first = false;
            text += describe(element);
        }
        return text + "]";
    } else {
        return "{?}";
    }
}

namespace detail {

// Ends the message of a failed check: the values on lines labelled left and right.
std::string with_values(std::string message, std::string_view left, std::string_view right);
[[noreturn]] void fail_check(std::string message, Location where);

// Numbers, enums and pointers are held by value, so that they can stay in registers.
template <class T>
using held = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// One side of a comparison, or the whole expression when it compares nothing.
template <class L>
struct Operand {
    held<L> value;
};

template <class L, class R>
struct Comparison {
    bool holds;
    held<L> left;
    held<R> right;
};

// Integers of mixed signedness compare by value, as a reader expects, and without a warning.
template <class L, class R>
constexpr bool plain_integers() {
    using A = std::remove_cvref_t<L>;
    using B = std::remove_cvref_t<R>;
    return std::is_integral_v<A> && std::is_integral_v<B> && !std::is_same_v<A, bool> &&
           !std::is_same_v<B, bool> && !std::is_same_v<A, char> && !std::is_same_v<B, char> &&
           std::is_signed_v<A> != std::is_signed_v<B>;
}

#define TESTRUN_DETAIL_COMPARE(op, cmp)                                                           \
    template <class L, class R>                                                                   \
    constexpr bool holds_##cmp(const L& l, const R& r) {                                          \
        if constexpr (plain_integers<L, R>())                                                     \
            return std::cmp(l, r);                                                                \
        else                                                                                      \
            return static_cast<bool>(l op r);                                                     \
    }                                                                                             \
    template <class L, class R>                                                                   \
    constexpr Comparison<L, R> operator op(Operand<L> l, const R& r) {                            \
        return {holds_##cmp(l.value, r), l.value, r};                                             \
    }
TESTRUN_DETAIL_COMPARE(==, cmp_equal)
TESTRUN_DETAIL_COMPARE(!=, cmp_not_equal)
TESTRUN_DETAIL_COMPARE(<, cmp_less)
TESTRUN_DETAIL_COMPARE(<=, cmp_less_equal)
TESTRUN_DETAIL_COMPARE(>, cmp_greater)
TESTRUN_DETAIL_COMPARE(>=, cmp_greater_equal)
#undef TESTRUN_DETAIL_COMPARE

// `a && b` and `a || b` would lose their short circuit here; they must be put in parentheses.
template <class L, class R>
void operator&&(Operand<L>, const R&) = delete;
template <class L, class R>
void operator||(Operand<L>, const R&) = delete;

// Starts the decomposition: `Decomposer{} <= a == b` is `(Decomposer{} <= a) == b`, since <=
// binds tighter than == and != and the relational operators group from the left.
struct Decomposer {
    template <class L>
    constexpr Operand<L> operator<=(const L& value) const {
        return {value};
    }
};

// Where a check stands and what it says, made only when it fails.
struct Site {
    std::string_view expression;
    Location where;
};

[[noreturn]] void fail_expression(Site site);
void expect_expression(Site site);

template <class L, class R>
std::string failure_message(std::string_view expression, held<L> left, held<R> right) {
    std::string message = "assertion failed: " + std::string(expression);
    if constexpr (printable<L>() && printable<R>())
        return with_values(std::move(message), describe(left), describe(right));
    else
        return message;
}

// Only the failing path builds text, out of line; the values come as they are held, so that a
// passing check keeps them in registers.
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void comparison_failed(held<L> left, held<R> right,
                                                              Site site) {
    fail_check(failure_message<L, R>(site.expression, left, right), site.where);
}
template <class L, class R>
[[gnu::noinline, gnu::cold]] void comparison_expected(held<L> left, held<R> right, Site site) {
    expect_failed(failure_message<L, R>(site.expression, left, right), site.where);
}

// `site` makes the Site on demand, so that a passing check stores nothing. A check that stops
// calls only functions that never return, which lets the compiler keep the caller's state in
// registers across it.
template <bool GoOn, class L, class SiteFn>
inline void check(Operand<L> operand, SiteFn site) {
    if (static_cast<bool>(operand.value)) [[likely]]
        return;
    if constexpr (GoOn)
        expect_expression(site());
    else
        fail_expression(site());
}
template <bool GoOn, class L, class R, class SiteFn>
inline void check(Comparison<L, R> comparison, SiteFn site) {
    if (comparison.holds) [[likely]]
        return;
    if constexpr (GoOn)
        comparison_expected<L, R>(comparison.left, comparison.right, site());
    else
        comparison_failed<L, R>(comparison.left, comparison.right, site());
}

// What a check of an exception says was thrown: the exception's type and what(), thrown text,
// or "an exception of type T". Call only inside a catch block.
std::string describe_current_exception();
[[noreturn]] void fail_throws(std::string_view expression, std::string_view type,
                              std::string_view thrown, Location where);
[[noreturn]] void fail_nothrow(std::string_view expression, std::string_view thrown,
                               Location where);

}  // namespace detail

namespace detail {
// The position comes in pieces: a Location passed whole would be stored on every call, even
// when the values are equal.
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void not_equal(held<L> left, held<R> right,
                                                      std::string_view context, const char* file,
                                                      std::size_t file_size, std::uint32_t line,
                                                      std::uint32_t column) {
    const Location where{std::string_view(file, file_size), line, column};
    std::string message = "assertion `left == right` failed";
    if (!context.empty()) {
        message += ": ";
        message += context;
    }
    fail_check(with_values(std::move(message), describe(left), describe(right)), where);
}
}  // namespace detail

// Stops the test unless `left == right`, showing both values.
template <class L, class R>
inline void check_equal(const L& left, const R& right, Location where = Location::current()) {
    if (detail::holds_cmp_equal(left, right)) [[likely]]
        return;
    detail::not_equal<L, R>(left, right, {}, where.file.data(), where.file.size(), where.line,
                            where.column);
}
// The same, with a line saying what was compared, for checks in a loop over cases.
template <class L, class R>
inline void check_equal(const L& left, const R& right, std::string_view context,
                        Location where = Location::current()) {
    if (detail::holds_cmp_equal(left, right)) [[likely]]
        return;
    detail::not_equal<L, R>(left, right, context, where.file.data(), where.file.size(),
                            where.line, where.column);
}

}  // namespace runner

// Stops the test unless the expression holds; a comparison shows both values.
#define TESTRUN_CHECK(...) TESTRUN_DETAIL_CHECK(false, __VA_ARGS__)

// As TESTRUN_CHECK, but the test goes on and fails at its end.
#define TESTRUN_EXPECT(...) TESTRUN_DETAIL_CHECK(true, __VA_ARGS__)

// `Decomposer{} <= a == b` is what the compiler would warn about as written by hand.
#if defined(__GNUC__) || defined(__clang__)
#define TESTRUN_DETAIL_QUIET_BEGIN                                                                \
    _Pragma("GCC diagnostic push")                                                                \
    _Pragma("GCC diagnostic ignored \"-Wparentheses\"")
#define TESTRUN_DETAIL_QUIET_END _Pragma("GCC diagnostic pop")
#else
#define TESTRUN_DETAIL_QUIET_BEGIN
#define TESTRUN_DETAIL_QUIET_END
#endif

#define TESTRUN_DETAIL_CHECK(go_on, ...)                                                          \
    do {                                                                                          \
        TESTRUN_DETAIL_QUIET_BEGIN                                                                \
        constexpr ::runner::Location testrun_check_at_ = ::runner::Location::current();           \
        ::runner::detail::check<go_on>(                                                           \
            ::runner::detail::Decomposer{} <= __VA_ARGS__,                                        \
            [testrun_check_at_] {                                                                 \
                return ::runner::detail::Site{#__VA_ARGS__, testrun_check_at_};                   \
            });                                                                                   \
        TESTRUN_DETAIL_QUIET_END                                                                  \
    } while (false)

// Stops the test unless `expr` throws an exception that a handler for `Type` catches.
#define TESTRUN_CHECK_THROWS_AS(expr, ...)                                                        \
    do {                                                                                          \
        constexpr ::runner::Location testrun_throws_at_ = ::runner::Location::current();          \
        bool testrun_caught_ = false;                                                             \
        try {                                                                                     \
            static_cast<void>(expr);                                                              \
        } catch (const __VA_ARGS__&) {                                                            \
            testrun_caught_ = true;                                                               \
        } catch (const ::runner::TestFailure&) {                                                  \
            throw; /* a check inside `expr` failed: that is the test's failure */                 \
        } catch (...) {                                                                           \
            ::runner::detail::fail_throws(#expr, #__VA_ARGS__,                                    \
                                          ::runner::detail::describe_current_exception(),         \
                                          testrun_throws_at_);                                    \
        }                                                                                         \
        if (!testrun_caught_)                                                                     \
            ::runner::detail::fail_throws(#expr, #__VA_ARGS__, "nothing", testrun_throws_at_);    \
    } while (false)

// Stops the test when `expr` throws, naming what it threw.
#define TESTRUN_CHECK_NOTHROW(...)                                                                \
    do {                                                                                          \
        constexpr ::runner::Location testrun_nothrow_at_ = ::runner::Location::current();         \
        try {                                                                                     \
            static_cast<void>(__VA_ARGS__);                                                       \
        } catch (const ::runner::TestFailure&) {                                                  \
            throw;                                                                                \
        } catch (...) {                                                                           \
            ::runner::detail::fail_nothrow(#__VA_ARGS__,                                          \
                                           ::runner::detail::describe_current_exception(),        \
                                           testrun_nothrow_at_);                                  \
        }                                                                                         \
    } while (false)
