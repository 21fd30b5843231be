// The layer switches of a job: entries "+NAME" (switch the layer on) and "-NAME" (switch it
// off). A drawing asks the list for each of its layers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CLayerList {
public:
    enum MatchResult { NotListed = 0, SwitchOff = 1, SwitchOn = 2 };

    CLayerList() = default;
    CLayerList(const CLayerList&) = default;
    CLayerList& operator=(const CLayerList&) = default;
    virtual ~CLayerList() { RemoveAll(); }

    // Appends an entry as written (its case is kept).
    void Add(std::string_view entry) { m_entries.emplace_back(entry); }
    // 0 not listed, 1 switch off, 2 switch on: the first entry whose name equals the
    // upper-cased layer name decides; an entry with a sign other than "+" or "-" ends the
    // search with 0. Entries are compared as written, so only upper-case entries match.
    int Match(std::string_view layerName) const;
    // Empties this list and appends all of other's entries in order.
    void Copy(const CLayerList& other);
    void RemoveAll() { m_entries.clear(); }

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const std::string& GetAt(int index) const {
        return m_entries.at(static_cast<std::size_t>(index));
    }
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};

// A layer name upper-cased as the list compares it: ASCII and the Latin-1 letters of UTF-8.
std::string UpperLayerName(std::string_view name);
