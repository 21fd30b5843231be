// A throw-away program folder and application profile folder for one test: the
// environment variables PLOTMILL_HOME and XDG_CONFIG_HOME point into a fresh temporary
// folder while the object lives, and are put back afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

class SettingsHome {
public:
    SettingsHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_root = pattern;
        m_home = m_root / "home";
        m_config = m_root / "config";
        std::filesystem::create_directories(m_home);
        std::filesystem::create_directories(m_config);
        Override("PLOTMILL_HOME", m_home.string() + "/", m_oldHome);
        Override("XDG_CONFIG_HOME", m_config.string(), m_oldConfig);
    }
    ~SettingsHome() {
        Restore("PLOTMILL_HOME", m_oldHome);
        Restore("XDG_CONFIG_HOME", m_oldConfig);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    // The program folder.
    const std::filesystem::path& Home() const { return m_home; }
    std::filesystem::path Ini() const { return m_home / "Plotmill.ini"; }

    static void WriteFile(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static void Override(const char* name, const std::string& value,
                         std::optional<std::string>& old) {
        if (const char* v = ::getenv(name)) {
            old = v;
        }
        ::setenv(name, value.c_str(), 1);
    }
    static void Restore(const char* name, const std::optional<std::string>& old) {
        if (old) {
            ::setenv(name, old->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::filesystem::path m_root;
    std::filesystem::path m_home;
    std::filesystem::path m_config;
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldConfig;
};
