#pragma once

#include <QByteArray>
#include <QString>

namespace kasolka::update {

// The news text as the server keeps it, made into HTML for the news
// window. Three forms are told apart by their start:
//   RTF ("{\rtf"): paragraphs, line breaks and bold kept; the letters of
//     "\'xx" escapes in Windows-1250 (the code page of the Czech texts the
//     maker writes), "\uN" as Unicode with its fallback skipped; tables of
//     fonts, colours, styles, pictures and other destinations dropped.
//   HTML (a tag "<html" or "<body", or what Qt takes for rich text): as is.
//   Anything else: plain text (UTF-8, or Windows-1250 when not valid), in
//   the news window's default font, bold.
// Returns an empty text when the news has nothing visible to show.
QString newsHtml(const QByteArray &data);

// The RTF reader on its own: HTML paragraphs, HTML-escaped.
QString rtfToHtml(const QByteArray &rtf);

} // namespace kasolka::update
