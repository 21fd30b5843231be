#include "dwgkit/text/MTextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace dwgkit::text {

namespace {

struct Style {
    TextFont font;
    double height = 1;
    double widthFactor = 1;
    double oblique = 0;
    bool underline = false, overline = false;
    int color = -1;
};

// A stretch of text in one style; blank ends a word (a place to wrap).
struct Run {
    Style style;
    std::string text;
    bool newline = false;      // a paragraph break before this run
    bool columnBreak = false;  // a column break (a paragraph break too) before this run
};

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Reads a code's argument up to ';' (or the end); advances i past the ';'.
std::string Argument(const std::string& s, size_t& i) {
    size_t end = s.find(';', i);
    if (end == std::string::npos)
        end = s.size();
    std::string a = s.substr(i, end - i);
    i = end < s.size() ? end + 1 : end;
    return a;
}

double Number(const std::string& a, double fallback) {
    char* end = nullptr;
    double v = std::strtod(a.c_str(), &end);
    return end != a.c_str() && std::isfinite(v) ? v : fallback;
}

class Parser {
public:
    Parser(const Style& base, const FontLookup& lookup) : lookup_(lookup) {
        stack_.push_back(base);
        runs_.push_back({base, {}, false});
    }

    std::vector<Run> Parse(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '{') {
                if (stack_.size() < 64)
                    stack_.push_back(stack_.back());
                ++i;
                Restyle();
                continue;
            }
            if (c == '}') {
                if (stack_.size() > 1)
                    stack_.pop_back();
                ++i;
                Restyle();
                continue;
            }
            if (c != '\\' || i + 1 >= s.size()) {
                Text(std::string(1, c));
                ++i;
                continue;
            }
            const char code = s[i + 1];
            i += 2;
            Style& st = stack_.back();
            switch (code) {
                case 'P':
                case 'N':
                    runs_.push_back({st, {}, true, code == 'N'});
                    break;
                case '~':
                    Text("\xC2\xA0");
                    break;
                case '\\':
                case '{':
                case '}':
                    Text(std::string(1, code));
                    break;
                case 'f':
                case 'F': {
                    std::string a = Argument(s, i);
                    std::string name = a.substr(0, a.find('|'));
                    if (lookup_ && !name.empty()) {
                        if (auto f = lookup_(name))
                            st.font = *f;
                    }
                    Restyle();
                    break;
                }
                case 'H': {
                    std::string a = Argument(s, i);
                    double v = Number(a, 0);
                    if (v > 0)
                        st.height = (!a.empty() && a.back() == 'x') ? st.height * v : v;
                    Restyle();
                    break;
                }
                case 'W': {
                    double v = Number(Argument(s, i), 0);
                    if (v > 0)
                        st.widthFactor = v;
                    Restyle();
                    break;
                }
                case 'Q':
                    st.oblique = Number(Argument(s, i), 0) * std::numbers::pi / 180;
                    Restyle();
                    break;
                case 'C':
                    st.color = int(std::clamp(Number(Argument(s, i), -1), -1.0, 257.0));
                    Restyle();
                    break;
                case 'c':
                case 'T':
                case 'A':
                case 'p':
                    Argument(s, i);  // true colour, tracking, alignment, indents: not drawn
                    break;
                case 'L':
                case 'l':
                    st.underline = code == 'L';
                    Restyle();
                    break;
                case 'O':
                case 'o':
                    st.overline = code == 'O';
                    Restyle();
                    break;
                case 'K':
                case 'k':
                    break;
                case 'S': {
                    std::string a = Argument(s, i);
                    for (char& ch : a) {
                        if (ch == '^')
                            ch = ' ';
                        if (ch == '#')
                            ch = '/';
                    }
                    Text(a);
                    break;
                }
                case 'U':
                    if (i + 5 <= s.size() && s[i] == '+') {
                        char* end = nullptr;
                        std::string hex = s.substr(i + 1, 4);
                        long v = std::strtol(hex.c_str(), &end, 16);
                        if (end == hex.c_str() + 4) {
                            std::string u;
                            AppendUtf8(u, char32_t(v));
                            Text(u);
                            i += 5;
                            break;
                        }
                    }
                    Text("\\U");
                    break;
                default:
                    break;  // unknown code: dropped
            }
        }
        return std::move(runs_);
    }

private:
    void Restyle() {
        if (runs_.back().text.empty())
            runs_.back().style = stack_.back();
        else
            runs_.push_back({stack_.back(), {}, false});
    }
    void Text(const std::string& t) {
        // A blank ends a word: start a new run after it so that lines may wrap there.
        runs_.back().text += t;
        if (t == " ")
            runs_.push_back({stack_.back(), {}, false});
    }

    const FontLookup& lookup_;
    std::vector<Style> stack_;
    std::vector<Run> runs_;
};

TextParams ParamsOf(const Style& st, const MTextParams& p) {
    TextParams tp;
    tp.height = st.height;
    tp.widthFactor = st.widthFactor;
    tp.oblique = st.oblique;
    tp.codePage = p.codePage;
    tp.tolerance = p.tolerance > 0 ? p.tolerance : p.height / 200;
    return tp;
}

std::string Decorated(const Run& r) {
    std::string t;
    if (r.style.underline)
        t += "%%u";
    if (r.style.overline)
        t += "%%o";
    return t + r.text;
}

}  // namespace

MTextResult LayoutMText(const TextFont& font, const std::string& text, const MTextParams& p,
                        const FontLookup& lookup) {
    MTextResult out;
    if (!(p.height > 0) || !std::isfinite(p.height))
        return out;
    Style base;
    base.font = font;
    base.height = p.height;
    std::vector<Run> runs = Parser(base, lookup).Parse(text);

    // Place runs on lines in local units (x right, y up, first line's capitals at y = 0).
    struct Placed {
        size_t run;
        double x;
        int line;
    };
    std::vector<Placed> placed;
    std::vector<double> lineWidth(1, 0), lineHeight(1, 0);
    std::vector<bool> startsColumn(1, false);
    const bool columns = p.columnType == 1 || p.columnType == 2;
    const double wrap = columns && p.columnWidth > 0 ? p.columnWidth : p.width;
    double x = 0;
    int line = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        if (r.newline) {
            ++line;
            x = 0;
            lineWidth.push_back(0);
            lineHeight.push_back(0);
            startsColumn.push_back(r.columnBreak && columns);
        }
        if (r.text.empty())
            continue;
        const double w = LayoutText(r.style.font, Decorated(r), ParamsOf(r.style, p)).width;
        std::string trimmed = r.text;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        Run tr = r;
        tr.text = trimmed;
        const double ink = LayoutText(r.style.font, Decorated(tr), ParamsOf(r.style, p)).width;
        if (wrap > 0 && x > 0 && x + ink > wrap) {
            ++line;
            x = 0;
            lineWidth.push_back(0);
            lineHeight.push_back(0);
            startsColumn.push_back(false);
        }
        placed.push_back({k, x, line});
        lineWidth[line] = std::max(lineWidth[line], x + ink);
        lineHeight[line] = std::max(lineHeight[line], r.style.height);
        x += w;
    }
    const int lines = line + 1;
    out.lines = lines;
    // Baselines: the first one of a column its height below the top, then 5/3 of each
    // line's height. A column break, or a dynamic column that a line would overfill, starts
    // the next column.
    std::vector<double> baseline(lines), columnX(lines, 0);
    double y = 0, total = 0;
    std::size_t column = 0;
    const double pitch = p.lineSpacing > 0 ? p.lineSpacing : 1;
    for (int l = 0; l < lines; ++l) {
        const double h = lineHeight[l] > 0 ? lineHeight[l] : p.height;
        bool next = l > 0 && startsColumn[l];
        if (l > 0 && !next && p.columnType == 2 && !p.columnHeights.empty()) {
            const double limit = p.columnHeights[std::min(column, p.columnHeights.size() - 1)];
            next = limit > 0 && y < 0 && -(y - h * 5.0 / 3.0 * pitch) > limit;
        }
        if (next && column < 1000) {
            ++column;
            y = 0;
        }
        y -= y == 0 ? h : h * 5.0 / 3.0 * pitch;
        baseline[l] = y;
        columnX[l] = static_cast<double>(column) * (p.columnWidth + p.gutter);
        total = std::max(total, -y);
    }
    const int a = std::clamp(p.attachment, 1, 9);
    const int col = (a - 1) % 3, row = (a - 1) / 3;
    const double dy = row == 0 ? 0 : row == 1 ? total / 2 : total;
    const double cr = std::cos(p.rotation), sr = std::sin(p.rotation);
    for (const Placed& pl : placed) {
        const Run& r = runs[pl.run];
        const double shift = col == 0 ? 0 : col == 1 ? lineWidth[pl.line] / 2 : lineWidth[pl.line];
        const double lx = columnX[pl.line] + pl.x - shift, ly = baseline[pl.line] + dy;
        TextParams tp = ParamsOf(r.style, p);
        tp.insert = {p.insert.x + lx * cr - ly * sr, p.insert.y + lx * sr + ly * cr};
        tp.rotation = p.rotation;
        MTextPiece piece;
        piece.color = r.style.color;
        piece.text = LayoutText(r.style.font, Decorated(r), tp);
        if (!piece.text.box.empty) {
            out.box.Add({piece.text.box.minX, piece.text.box.minY});
            out.box.Add({piece.text.box.maxX, piece.text.box.maxY});
        }
        out.pieces.push_back(std::move(piece));
    }
    return out;
}

std::string MTextPlain(const std::string& text) {
    Style base;
    std::vector<Run> runs = Parser(base, {}).Parse(text);
    std::string s;
    for (const Run& r : runs) {
        if (r.newline)
            s += '\n';
        s += r.text;
    }
    return s;
}

}  // namespace dwgkit::text
