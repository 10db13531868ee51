/*
 * Turns a folder name as typed into a device path, then walks the tree below it with the phone's
 * own find calls. The path is checked before the walk starts, and every level of the recursion
 * appends to the same string.
 */
#include "host/listing.h"

#include <stdexcept>

#include "platform/files.h"
#include "platform/text.h"

namespace phone::host {

namespace {

void ListFolder(const std::u16string& folder, std::string& out) {
    const std::u16string pattern = folder + u"\\*";
    ce::WIN32_FIND_DATA data{};
    ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
    // A folder in which nothing matches adds nothing here; its own line was already written by the
    // level above.
    if (find == ce::INVALID_HANDLE_VALUE) return;
    do {
        const std::u16string path = folder + u"\\" + data.cFileName;
        if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) {
            out += ce::WideToUtf8(path) + "\\\n";
            ListFolder(path, out);
            continue;
        }
        // The cast comes before the shift so that the high half survives: high 1 and low 5 give
        // 4294967301.
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        out += ce::WideToUtf8(path) + " " + std::to_string(size);
        if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_READONLY) out += " R";
        if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_HIDDEN) out += " H";
        if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_SYSTEM) out += " S";
        out += "\n";
    } while (ce::FindNextFile(find, &data));
    ce::FindClose(find);
}

}  // namespace

std::string ListFiles(std::u16string_view folder) {
    std::u16string root(folder);
    for (auto& ch : root)
        if (ch == u'/') ch = u'\\';
    if (root.empty() || root.front() != u'\\') root.insert(root.begin(), u'\\');
    while (!root.empty() && root.back() == u'\\') root.pop_back();
    // "/" has become an empty string by now, which stands for the device's root: it counts as a
    // folder without being asked about, and the search pattern becomes "\*".
    const ce::DWORD attributes = root.empty() ? ce::FILE_ATTRIBUTE_DIRECTORY : ce::GetFileAttributes(root.c_str());
    if (attributes == ce::INVALID_FILE_ATTRIBUTES || !(attributes & ce::FILE_ATTRIBUTE_DIRECTORY)) {
        throw std::runtime_error("no folder " + ce::WideToUtf8(folder));
    }
    std::string out;
    ListFolder(root, out);
    return out;
}

}  // namespace phone::host
