#pragma once
// Where the pages come from: the UI build embedded as a GResource in the installed
// program, or a folder during development and in tests. Any page path (a path whose
// last segment has no extension) is answered with the UI's entry page, index.html,
// so that the page's own router draws the view; a missing asset is a real 404.
#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "revlane/base/expected.hpp"

namespace revlane {

struct PageFile {
    GBytes* bytes = nullptr;  // owned
    std::string content_type;
    bool is_html = false;

    PageFile() = default;
    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    ~PageFile();
};

class PageSource {
public:
    static PageSource from_directory(std::filesystem::path directory);
    // `prefix` is the resource path of the UI's root, e.g. "/dev/revlane/app/ui".
    static PageSource from_resource(std::string prefix);
    // Whether the source holds the UI's entry page.
    bool has_entry_page() const;
    std::string describe() const;

    // `request_path` is the URL path ("/", "/palette", "/assets/index-1.js").
    expected<PageFile, std::string> read(std::string_view request_path) const;

private:
    enum class Kind { Directory, Resource };
    PageSource(Kind kind, std::string root) : m_kind(kind), m_root(std::move(root)) {}
    std::optional<GBytes*> load(const std::string& relative) const;

    Kind m_kind;
    std::string m_root;
};

// The content type served for a file name, by extension; WebKit needs exact types for
// module scripts, style sheets and fonts.
std::string content_type_for(std::string_view file_name);

// The content security policy of every page: scripts, styles, fonts and requests
// only from the page's own scheme, images from it, from data addresses and from
// `image_sources` (the avatar host), no frames and no plug-ins. Inline styles stay allowed: the dialogs'
// libraries add <style> elements while they run, and React sets style attributes.
std::string page_content_security_policy(const std::vector<std::string>& image_sources);

}  // namespace revlane
