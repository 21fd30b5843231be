#include "server/PdfDirectFile.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/FileIo.h"

namespace {

constexpr std::size_t kBuffer = 64 * 1024;

// A file identifier, as the trailer's /ID holds it twice: 16 random bytes.
std::string FileId() {
    char bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No random bytes to be had: the clock and the process make it unique enough.
        const auto now = static_cast<std::uint64_t>(std::time(nullptr));
        const auto pid = static_cast<std::uint64_t>(::getpid());
        std::memcpy(bytes, &now, sizeof now);
        std::memcpy(bytes + 8, &pid, sizeof pid);
    }
    return PdfHexString(std::string(bytes, sizeof bytes));
}

}  // namespace

std::string PdfHexString(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "<";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text + ">";
}

PdfDirectFile::PdfDirectFile(int fd) : m_fd(fd) {
    m_buffer.reserve(kBuffer);
    // A comment of bytes above 127 after the header marks the file as binary.
    Put("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
}

void PdfDirectFile::Put(const std::string& text) {
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void PdfDirectFile::BeginObject(int number) {
    if (number != static_cast<int>(m_objects.size()) + 1) {
        m_failure = m_failure != 0 ? m_failure : EINVAL;
    }
    m_objects.push_back(m_offset);
    Put(std::to_string(number) + " 0 obj\n");
}

void PdfDirectFile::Object(int number, const std::string& text) {
    BeginObject(number);
    Put(text + "\nendobj\n");
}

void PdfDirectFile::BeginStream(int number, const std::string& dictionary) {
    BeginObject(number);
    Put(dictionary + "\nstream\n");
    m_streamStart = m_offset;
    m_streamEndsLine = true;
}

void PdfDirectFile::Write(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    m_offset += size;
    m_streamEndsLine = data[size - 1] == '\n';
    if (m_failure != 0) {
        return;
    }
    if (m_buffer.size() + size > kBuffer && !Flush()) {
        return;
    }
    if (size < kBuffer) {
        m_buffer.insert(m_buffer.end(), data, data + size);
        return;
    }
    // A large piece goes out as it is.
    WriteOut(data, size);
}

void PdfDirectFile::EndStream() {
    // The data's end is followed by a line end before the keyword, unless it has one.
    Put(m_streamEndsLine ? "endstream\nendobj\n" : "\nendstream\nendobj\n");
}

bool PdfDirectFile::Flush() {
    if (m_failure == 0) {
        WriteOut(m_buffer.data(), m_buffer.size());
    }
    m_buffer.clear();
    return m_failure == 0;
}

void PdfDirectFile::WriteOut(const std::uint8_t* data, std::size_t size) {
    errno = 0;
    if (platform::WriteFully(m_fd, data, size) != size) {
        m_failure = errno != 0 ? errno : EIO;
    }
}

bool PdfDirectFile::Finish(int root, std::string& error) {
    const std::uint64_t table = m_offset;
    std::string text = "xref\n0 " + std::to_string(m_objects.size() + 1) + "\n";
    text += "0000000000 65535 f \n";
    char entry[32];
    for (const std::uint64_t offset : m_objects) {
        std::snprintf(entry, sizeof entry, "%010" PRIu64 " 00000 n \n", offset);
        text += entry;
    }
    const std::string id = FileId();
    text += "trailer << /Root " + std::to_string(root) + " 0 R /Size " +
            std::to_string(m_objects.size() + 1) + " /ID [" + id + id + "] >>\nstartxref\n" +
            std::to_string(table) + "\n%%EOF\n";
    Put(text);
    if (!Flush()) {
        error = "the file can not be written: " + std::string(std::strerror(m_failure));
        return false;
    }
    return true;
}
