// Helpers of the HPGL tests: an output that records what a plot draws, and conversions of
// plot text held in memory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/hpgl/HpglCommandTable.h"
#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglConvert.h"
#include "engine/hpgl/HpglReader.h"
#include "engine/hpgl/HpglState.h"
#include "platform/ReportSink.h"

namespace hpgltest {

struct Drawn {
    enum Kind { kLine, kArc, kCircle, kText, kHatch, kPage };
    Drawn(Kind k, HpglPoint3 p, HpglPoint3 q) : kind(k), a(p), b(q) {}
    Kind kind;
    HpglPoint3 a, b;  // line: from, to; arc, circle, text: a = centre / insertion
    double radius = 0, start = 0, end = 0;
    std::string text, face;
    double height = 0, rotation = 0;
    HpglPolygonBuffer polygon;
    int pen = 0;
    std::string page;  // the page the entity went onto
};

class Recorder : public HpglOutput {
public:
    std::vector<Drawn> items;
    std::string page;

    void Line(const HpglPoint3& from, const HpglPoint3& to, int pen) override {
        Drawn d{Drawn::kLine, from, to};
        d.pen = pen;
        Push(d);
    }
    void Arc(const HpglPoint3& c, double r, double a0, double a1, int pen) override {
        Drawn d{Drawn::kArc, c, {}};
        d.radius = r;
        d.start = a0;
        d.end = a1;
        d.pen = pen;
        Push(d);
    }
    void Circle(const HpglPoint3& c, double r, int pen) override {
        Drawn d{Drawn::kCircle, c, {}};
        d.radius = r;
        d.pen = pen;
        Push(d);
    }
    void Text(const HpglPoint3& at, const std::string& text, double height, const std::string& face,
              double rotation, int, bool, int pen) override {
        Drawn d{Drawn::kText, at, {}};
        d.text = text;
        d.face = face;
        d.height = height;
        d.rotation = rotation;
        d.pen = pen;
        Push(d);
    }
    void Hatch(const HpglPolygonBuffer& buffer, int pen) override {
        Drawn d{Drawn::kHatch, {}, {}};
        d.polygon = buffer;
        d.pen = pen;
        Push(d);
    }
    void NewPage(const std::string& name) override {
        page = name;
        Drawn d{Drawn::kPage, {}, {}};
        d.page = name;
        items.push_back(d);
    }

    std::vector<Drawn> Of(Drawn::Kind k) const {
        std::vector<Drawn> r;
        for (const Drawn& d : items) {
            if (d.kind == k) {
                r.push_back(d);
            }
        }
        return r;
    }

private:
    void Push(Drawn d) {
        d.page = page;
        items.push_back(d);
    }
};

// Converts plot text; returns the conversion's result.
inline int Convert(HpglState& s, const std::string& text, Recorder& out,
                   platform::IReportSink* progress = nullptr) {
    s.echoErrors = false;
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (text.empty()) {
        f = std::tmpfile();
    }
    int r = HpglConvertStream(s, f, static_cast<std::int64_t>(text.size()), out, progress);
    std::fclose(f);
    return r;
}

// Plot text behind the ";" that detection skips.
inline int Plot(HpglState& s, const std::string& commands, Recorder& out) {
    return Convert(s, ";" + commands, out);
}

// A reader over text for the lexer functions, with the lookahead on its first character.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {
        state.echoErrors = false;
        state.Reset();
        f_ = text_.empty() ? std::tmpfile()
                           : fmemopen(const_cast<char*>(text_.data()), text_.size(), "rb");
        state.input.Attach(f_, static_cast<std::int64_t>(text_.size()));
        state.lookahead = HpglGetc(state);
    }
    ~Reader() {
        state.input.Detach();
        std::fclose(f_);
    }
    // The rest of the input from the lookahead on.
    std::string Rest() {
        std::string r;
        for (int c = HpglNextChar(state); c != -1; c = HpglNextChar(state)) {
            r += static_cast<char>(c);
        }
        return r;
    }
    bool Warned(const std::string& w) const {
        for (const auto& x : state.warnings) {
            if (x == w) {
                return true;
            }
        }
        return false;
    }
    HpglState state;

private:
    std::string text_;
    std::FILE* f_;
};

// PE encoding of a whole number.
inline std::string PeNumber(long long v, int base = 64) {
    unsigned long long u = v < 0 ? (static_cast<unsigned long long>(-v) << 1) | 1
                                 : static_cast<unsigned long long>(v) << 1;
    const int bits = base == 32 ? 5 : 6;
    const unsigned mask = (1u << bits) - 1;
    std::string r;
    while (u > mask) {
        r += static_cast<char>(63 + (u & mask));
        u >>= bits;
    }
    r += static_cast<char>((base == 32 ? 95 : 191) + u);
    return r;
}

}  // namespace hpgltest
