/*
 * Builds report elements by value. The free functions each make a fresh Element of one source or
 * kind. Each member helper returns a changed copy, so calls chain, as in Text("x").at(1,
 * 2).bold(10), and the element they start from stays as it was.
 */
#include "print/report/report.h"

namespace kasolka::print::report {

Element Element::at(double ax, double ay) const
{
    Element e = *this;
    e.x = ax;
    e.y = ay;
    e.align = Align::Left;
    return e;
}

// Width is reset to 0 so that x is the text's own right edge. ReportEngine places a right-aligned
// line at x + width − text width, so a width left over from box or centred would move the text.
Element Element::rightAt(double right, double ay) const
{
    Element e = *this;
    e.x = right;
    e.y = ay;
    e.width = 0;
    e.align = Align::Right;
    return e;
}

Element Element::centred(double ax, double ay, double w) const
{
    Element e = *this;
    e.x = ax;
    e.y = ay;
    e.width = w;
    e.align = Align::Center;
    e.wrap = true;
    return e;
}

// Keeps the alignment already set. Wrapping only happens where width is above 0, so a box of width
// 0 is not wrapped.
Element Element::box(double ax, double ay, double w, double h) const
{
    Element e = *this;
    e.x = ax;
    e.y = ay;
    e.width = w;
    e.height = h;
    e.wrap = true;
    return e;
}

// Replaces the whole font, so sized after bold drops the weight again.
Element Element::bold(double pointSize) const
{
    Element e = *this;
    e.font = Font{pointSize, true};
    return e;
}

Element Element::sized(double pointSize) const
{
    Element e = *this;
    e.font = Font{pointSize, false};
    return e;
}

Element Element::withFormat(Format f) const
{
    Element e = *this;
    e.format = f;
    return e;
}

Element Text(const QString &text)
{
    Element e;
    e.text = text;
    return e;
}

Element Field(const QString &name, Format format)
{
    Element e;
    e.source = Element::Source::Field;
    e.text = name;
    e.format = format;
    return e;
}

// Built on Field so the name and format are set the same way; only the source differs.
Element Sum(const QString &name, Format format)
{
    Element e = Field(name, format);
    e.source = Element::Source::Sum;
    return e;
}

Element System(Element::Source source)
{
    Element e;
    e.source = source;
    return e;
}

// The length is kept in width, and the line is drawn from x to x + width at height y.
Element Line(double x, double y, double length)
{
    Element e;
    e.kind = Element::Kind::Line;
    e.x = x;
    e.y = y;
    e.width = length;
    return e;
}

} // namespace kasolka::print::report
