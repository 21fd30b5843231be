// The group sink of the DXF writer: ASCII or binary, with text encoded for the version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dwgkit/CodePage.h"
#include "dwgkit/Entities.h"

namespace dwgkit {

class DxfOutput {
public:
    // sentinel: start with the binary file's signature (the first part of a file).
    DxfOutput(bool binary, int versionIndex, TextEncoder& enc, bool sentinel = true);

    bool r12() const { return version_ <= 4; }
    int version() const { return version_; }
    bool binary() const { return binary_; }

    void text(int code, std::string_view s);  // user text: encoded for the file
    void name(int code, std::string_view s) { text(code, s); }
    void raw(int code, std::string_view s);  // written as is
    void real(int code, double v);
    void int16(int code, int v);
    void int32(int code, std::int32_t v);
    void int64(int code, std::int64_t v);
    void boolean(int code, bool v);
    void handle(int code, Handle h);
    void point(int code, const Vec3& p);  // code, code+10, code+20
    void point2(int code, double x, double y);
    // An R13+ subclass marker (nothing in R12).
    void subclass(std::string_view s) {
        if (!r12()) {
            raw(100, s);
        }
    }
    // A group of any code from its text form (raw groups kept from a read file).
    void group(int code, std::string_view value);

    // Entities written from now on are paper-space entities.
    bool paperSpace = false;

    const std::string& data() const { return buf_; }
    std::string& data() { return buf_; }

private:
    void code(int c);
    void line(std::string_view s);
    bool binary_;
    int version_;
    TextEncoder& enc_;
    std::string buf_, tmp_;
};

}  // namespace dwgkit
