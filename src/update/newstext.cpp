/*
 * Turns the news text from the update server into HTML for display. newsHtml picks one of three
 * forms by how the data starts: RTF goes through RtfReader, text that looks like HTML is kept as
 * it is, and anything else is escaped into one bold paragraph. RtfReader reads the bytes once. At
 * each "{" it pushes a copy of a GroupState, and at each "}" it pops one. It gathers the escaped
 * text of the current paragraph in m_text and moves each finished paragraph into m_html. A result
 * with no visible text becomes an empty string.
 */
#include "newstext.h"

#include "settings/textdecoding.h"

#include <QTextDocumentFragment>

#include <vector>

namespace kasolka::update {

namespace {

// Groups whose text is not part of the document.
bool isSkippedDestination(const QByteArray &word)
{
    // These names count only when the control word is the first token of a group. For example,
    // "{\fonttbl …}" hides the whole table, while the same word anywhere else is an unhandled word
    // and is ignored.
    static const char *const skipped[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer",
        "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "footnote",
        "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
        "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl",
        "pgdsctbl", "fldinst", "bkmkstart", "bkmkend", "nonshppict", "shppict", "mmathPr",
    };
    // The comparison is exact and case-sensitive, so every name must match the RTF spelling,
    // "mmathPr" included.
    for (const char *name : skipped) {
        if (word == name)
            return true;
    }
    return false;
}

struct GroupState
{
    bool skip = false;
    bool bold = false;
    int unicodeSkip = 1;
};

class RtfReader
{
public:
    explicit RtfReader(const QByteArray &rtf)
        : m_in(rtf)
    {
    }

    QString html()
    {
        std::vector<GroupState> stack{GroupState{}};
        int pendingSkip = 0;
        qsizetype i = 0;
        const qsizetype n = m_in.size();
        while (i < n) {
            const char c = m_in[i];
            GroupState &state = stack.back();
            if (c == '{') {
                stack.push_back(state);
                // Marks the next token as the first one in the new group. Only that position lets
                // "\*" or a destination word hide the group.
                m_groupStart = true;
                ++i;
                continue;
            }
            if (c == '}') {
                if (stack.size() > 1)
                    stack.pop_back();
                // After a "}", bold goes back to the enclosing group's setting. A hidden group
                // counts as not bold, so closing it never opens a tag.
                setBold(stack.back().bold && !stack.back().skip);
                m_groupStart = false;
                ++i;
                continue;
            }
            // Every token other than a brace clears the flag. In "{x\fonttbl}" the table word is
            // therefore not at the group start, and the group is not hidden.
            const bool groupStart = m_groupStart;
            m_groupStart = false;
            if (c == '\\') {
                ++i;
                if (i >= n)
                    break;
                const char d = m_in[i];
                if (d == '\'') {
                    // The index i points at the quote, so adding 3 steps over the quote and two
                    // hex digits. Digits that do not parse give ok == false and write nothing, but
                    // the escape still uses up one pending fallback character.
                    const QByteArray hex = m_in.mid(i + 1, 2);
                    i += 3;
                    bool ok = false;
                    const int value = hex.toInt(&ok, 16);
                    if (pendingSkip > 0) {
                        --pendingSkip;
                        continue;
                    }
                    if (ok && !state.skip)
                        addText(settings::fromWindows1250(QByteArray(1, char(value))), state);
                    continue;
                }
                // A control symbol is a single non-letter after the backslash. It is consumed
                // whether or not it is handled below.
                if (!isLetter(d)) {
                    ++i;
                    if (pendingSkip > 0) {
                        --pendingSkip;
                        continue;
                    }
                    if (d == '*') {
                        // "\*" hides its group only when it opens it, as in "{\*\generator …}".
                        // The word after it then finds skip already set.
                        if (groupStart)
                            state.skip = true;
                    } else if (d == '\\' || d == '{' || d == '}') {
                        if (!state.skip)
                            addText(QString(QLatin1Char(d)), state);
                    } else if (d == '~') {
                        if (!state.skip)
                            addText(QString(QChar(0x00A0)), state);
                    } else if (d == '_') {
                        if (!state.skip)
                            addText(QStringLiteral("-"), state);
                    } else if (d == '\n' || d == '\r') {
                        // An escaped line break in the source acts like "\par".
                        if (!state.skip)
                            paragraph();
                    }
                    continue;
                }
                // A control word is its letters, then an optional signed number, then one space
                // that serves as the delimiter. For example, "\b0 text" gives word "b", param 0
                // and hasParam true, and the space is consumed, so "text" starts right after it.
                qsizetype start = i;
                while (i < n && isLetter(m_in[i]))
                    ++i;
                const QByteArray word = m_in.mid(start, i - start);
                bool hasParam = false;
                int param = 0;
                start = i;
                if (i < n && (m_in[i] == '-' || isDigit(m_in[i]))) {
                    ++i;
                    while (i < n && isDigit(m_in[i]))
                        ++i;
                    // A lone "-" with no digits fails toInt. hasParam then stays false, so "\b-"
                    // acts like "\b".
                    param = m_in.mid(start, i - start).toInt(&hasParam);
                }
                if (i < n && m_in[i] == ' ')
                    ++i;
                pendingSkip = 0;
                if (groupStart && isSkippedDestination(word)) {
                    state.skip = true;
                    continue;
                }
                // Inside a hidden group, every control word other than a destination is ignored.
                if (state.skip)
                    continue;
                if (word == "par" || word == "sect" || word == "page") {
                    paragraph();
                } else if (word == "line") {
                    m_text += QStringLiteral("<br>");
                    m_hasLine = true;
                } else if (word == "tab") {
                    addText(QStringLiteral("\t"), state);
                } else if (word == "b") {
                    // "\b" and "\b1" set bold, and "\b0" clears it. Only the flag changes here;
                    // the tag is written when text next arrives or when the group closes.
                    state.bold = !hasParam || param != 0;
                } else if (word == "plain") {
                    state.bold = false;
                } else if (word == "uc") {
                    state.unicodeSkip = hasParam ? qMax(0, param) : 1;
                } else if (word == "u" && hasParam) {
                    const char32_t code = char32_t(param < 0 ? param + 65536 : param);
                    addText(QString::fromUcs4(&code, 1), state);
                    pendingSkip = state.unicodeSkip;
                } else if (word == "emdash") {
                    addText(QString(QChar(0x2014)), state);
                } else if (word == "endash") {
                    addText(QString(QChar(0x2013)), state);
                } else if (word == "bullet") {
                    addText(QString(QChar(0x2022)), state);
                } else if (word == "lquote" || word == "rquote") {
                    addText(QString(QChar(word == "lquote" ? 0x2018 : 0x2019)), state);
                } else if (word == "ldblquote" || word == "rdblquote") {
                    addText(QString(QChar(word == "ldblquote" ? 0x201C : 0x201D)), state);
                }
                continue;
            }
            ++i;
            // Raw CR and LF bytes in RTF are only formatting of the source and never text. They do
            // not use up pending fallback characters.
            if (c == '\r' || c == '\n')
                continue;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!state.skip)
                addText(QString(QLatin1Char(c)), state);
        }
        // Bold is closed first, so the final paragraph() saves and restores false and leaves no
        // "<b>" open. A last paragraph is written only if text or a line break is pending.
        setBold(false);
        if (!m_text.isEmpty() || m_hasLine)
            paragraph();
        return m_html;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void setBold(bool bold)
    {
        // A tag is written only when the bold state changes, so consecutive runs with the same
        // weight share one "<b>".
        if (bold == m_bold)
            return;
        m_text += bold ? QStringLiteral("<b>") : QStringLiteral("</b>");
        m_bold = bold;
    }

    void addText(const QString &text, const GroupState &state)
    {
        setBold(state.bold);
        m_text += text.toHtmlEscaped();
        m_hasLine = true;
    }

    void paragraph()
    {
        // Bold is closed inside the paragraph and opened again at the start of the next one. This
        // keeps every "<b>" nested inside a single "<p>". An empty "\par" still produces an empty
        // paragraph, so blank lines are kept.
        const bool bold = m_bold;
        setBold(false);
        m_html += QStringLiteral("<p style=\"white-space: pre-wrap;\">") + m_text + QStringLiteral("</p>\n");
        m_text.clear();
        m_hasLine = false;
        setBold(bold);
    }

    // This is a reference, so the QByteArray given to the constructor must outlive the reader.
    // rtfToHtml meets this by using the reader only within its own call.
    const QByteArray &m_in;
    QString m_html;
    QString m_text;
    bool m_bold = false;
    bool m_hasLine = false;
    bool m_groupStart = false;
};

bool looksLikeHtml(const QString &text)
{
    // Only the first 1024 characters are checked, without regard to case. "<p>" matches only
    // without attributes, while "<br" also matches "<br/>" and "<br />".
    const QString head = text.left(1024).toLower();
    return head.contains(QStringLiteral("<html")) || head.contains(QStringLiteral("<body"))
        || head.contains(QStringLiteral("<p>")) || head.contains(QStringLiteral("<br"));
}

} // namespace

QString rtfToHtml(const QByteArray &rtf)
{
    RtfReader reader(rtf);
    return reader.html();
}

QString newsHtml(const QByteArray &data)
{
    QString html;
    // Leading whitespace is ignored before the "{\rtf" check. The check itself is case-sensitive.
    if (data.trimmed().startsWith("{\\rtf")) {
        html = rtfToHtml(data);
    } else {
        const QString text = settings::decodeText(data);
        if (looksLikeHtml(text))
            html = text;
        else
            html = QStringLiteral("<p style=\"font-family: Arial; font-size: 15px; font-weight: bold; "
                                  "white-space: pre-wrap;\">")
                + text.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // The result is parsed as rich text and checked for visible characters. For example, RTF that
    // holds only a font table becomes an empty string, so the caller can tell there is nothing to
    // show.
    if (QTextDocumentFragment::fromHtml(html).toPlainText().trimmed().isEmpty())
        return {};
    return html;
}

} // namespace kasolka::update
