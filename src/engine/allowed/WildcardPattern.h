#pragma once

#include <QString>

#include <string>
#include <vector>

// A LIKE-style wildcard pattern: "*" matches any run of characters (also "/"), "?" exactly one character, a backslash
// makes the next character literal, and the whole text must match.
//
// The pattern is compiled once into literal segments split at the stars. Matching places the first segment at the
// start, the last at the end and each middle one at its leftmost position, which is exact for this pattern language
// and never backtracks, so a crafted pattern costs at most (text length x segment length) per match.
class WildcardPattern
{
public:
    enum class Folding
    {
        None,
        CaseAndDiacritics
    };

    WildcardPattern() = default;
    explicit WildcardPattern(const QString& pattern, Folding folding = Folding::None);

    bool matches(const QString& text) const;
    // For callers that match many patterns against the same text: the text already in the pattern's form.
    bool matchesPrepared(const std::u32string& text) const;
    std::u32string prepare(const QString& text) const;

    // Lower-case, decomposed form without combining marks, so that "É" and "e" compare equal.
    static QString fold(const QString& text);

private:
    static constexpr char32_t kAnyOne = 0xFFFFFFFF;
    using Segment = std::vector<char32_t>;

    static bool segmentMatchesAt(const Segment& segment, const std::u32string& text, std::size_t at);
    static std::size_t findSegment(
        const Segment& segment, const std::u32string& text, std::size_t from, std::size_t end);

    Folding m_folding = Folding::None;
    std::vector<Segment> m_segments;
    bool m_hasStar = false;
};
