/*
 * Brings pattern and text into the same folded code point form and compares them. The constructor
 * cuts the pattern into segments at its stars; prepare puts a text through the same folding and
 * decoding, and matchesPrepared fits the segments into it. Matching leaves the compiled segments
 * unchanged.
 */
#include "engine/allowed/WildcardPattern.h"

namespace {

// A surrogate pair becomes one code point, so that "?" takes a whole emoji and not half of it; an
// unpaired surrogate passes through as its own value.
std::u32string toUcs4(const QString& text)
{
    std::u32string out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(*it, *(it + 1)));
            ++it;
        } else {
            out.push_back(it->unicode());
        }
    }
    return out;
}

// Decomposing first splits a letter from its accents so that the loop can drop them: "É" becomes
// "E" plus U+0301, then "E", then "e".
QString foldRun(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            out.append(c);
    }
    return out.toCaseFolded();
}

bool isUnpairedSurrogate(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate())
        return at + 1 == text.size() || !text.at(at + 1).isLowSurrogate();
    return c.isLowSurrogate() && (at == 0 || !text.at(at - 1).isHighSurrogate());
}

} // namespace

WildcardPattern::WildcardPattern(const QString& pattern, Folding folding)
    : m_folding(folding)
{
    const std::u32string chars = toUcs4(folding == Folding::CaseAndDiacritics ? fold(pattern) : pattern);
    m_segments.emplace_back();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        // A backslash at the very end has nothing to escape and is kept as a literal by the last
        // branch. An escaped "?" is stored as itself, distinct from kAnyOne, which lies beyond the
        // Unicode range.
        if (c == U'\\' && i + 1 < chars.size()) {
            m_segments.back().push_back(chars[++i]);
        } else if (c == U'*') {
            // Empty segments mark a star at either end: "a**b*" gives "a", "b" and an empty one,
            // "*" gives two empty ones.
            m_hasStar = true;
            // Consecutive stars mean the same as one.
            if (!m_segments.back().empty() || m_segments.size() == 1)
                m_segments.emplace_back();
        } else {
            m_segments.back().push_back(c == U'?' ? kAnyOne : c);
        }
    }
}

QString WildcardPattern::fold(const QString& text)
{
    // Unpaired surrogates stand for bytes of a name that are not UTF-8 (PathText::exact); normalising would turn them
    // all into one replacement character, so they are kept as they are and only the text between them is folded.
    QString out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isUnpairedSurrogate(text, i))
            continue;
        out += foldRun(QStringView(text).mid(runStart, i - runStart));
        out += text.at(i);
        runStart = i + 1;
    }
    return out + foldRun(QStringView(text).mid(runStart));
}

std::u32string WildcardPattern::prepare(const QString& text) const
{
    return toUcs4(m_folding == Folding::CaseAndDiacritics ? fold(text) : text);
}

bool WildcardPattern::matches(const QString& text) const
{
    return matchesPrepared(prepare(text));
}

// Does no bounds check: the caller must ensure that at + segment.size() does not pass the end of
// text.
bool WildcardPattern::segmentMatchesAt(const Segment& segment, const std::u32string& text, std::size_t at)
{
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != kAnyOne && segment[i] != text[at + i])
            return false;
    }
    return true;
}

std::size_t WildcardPattern::findSegment(
    const Segment& segment, const std::u32string& text, std::size_t from, std::size_t end)
{
    for (std::size_t at = from; at + segment.size() <= end; ++at) {
        if (segmentMatchesAt(segment, text, at))
            return at;
    }
    return std::u32string::npos;
}

bool WildcardPattern::matchesPrepared(const std::u32string& text) const
{
    if (m_segments.empty())
        return text.empty();
    if (!m_hasStar)
        return text.size() == m_segments.front().size() && segmentMatchesAt(m_segments.front(), text, 0);

    const Segment& first = m_segments.front();
    const Segment& last = m_segments.back();
    // Keeps the first and last segments from overlapping, and the subtraction below from wrapping:
    // "ab*ba" needs four characters, so "aba" fails here.
    if (text.size() < first.size() + (m_segments.size() > 1 ? last.size() : 0))
        return false;
    if (!segmentMatchesAt(first, text, 0))
        return false;
    // The last segment (after the final star) is anchored at the end; an empty one matches any tail.
    const std::size_t tailStart = text.size() - last.size();
    if (!segmentMatchesAt(last, text, tailStart))
        return false;
    std::size_t position = first.size();
    // For "a*b*c" and "axbbc", tailStart is 4, "b" is found at 2 and a further segment would be
    // sought from 3.
    for (std::size_t i = 1; i + 1 < m_segments.size(); ++i) {
        const std::size_t found = findSegment(m_segments[i], text, position, tailStart);
        if (found == std::u32string::npos)
            return false;
        position = found + m_segments[i].size();
    }
    return true;
}
