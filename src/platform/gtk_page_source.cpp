/*
 * Turns the path of a page request into the bytes and content type to serve, out of a folder or a
 * GResource. PageSource::read() reduces the path to plain segments, load() fetches the data, and
 * the type follows the name that was served, which can be the entry page instead of the name asked
 * for. The data travels as one owned GBytes reference from load() into a PageFile, whose
 * destructor releases it.
 */
#include "platform/gtk_page_source.hpp"

#include <array>
#include <utility>
#include <vector>

namespace revlane {

// The source is left with null bytes, so its destructor does not release the reference a second
// time.
PageFile::PageFile(PageFile&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      content_type(std::move(other.content_type)),
      is_html(other.is_html) {}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    // Without this check, a self-assignment would release the reference and then keep the pointer
    // to it.
    if (this != &other) {
        if (bytes) g_bytes_unref(bytes);
        bytes = std::exchange(other.bytes, nullptr);
        content_type = std::move(other.content_type);
        is_html = other.is_html;
    }
    return *this;
}

PageFile::~PageFile() {
    if (bytes) g_bytes_unref(bytes);
}

PageSource PageSource::from_directory(std::filesystem::path directory) {
    return PageSource(Kind::Directory, directory.string());
}

PageSource PageSource::from_resource(std::string prefix) { return PageSource(Kind::Resource, std::move(prefix)); }

std::string PageSource::describe() const {
    return (m_kind == Kind::Directory ? "folder " : "resource ") + m_root;
}

bool PageSource::has_entry_page() const {
    auto entry = load("index.html");
    if (!entry) return false;
    // load() hands over a reference, and only its existence mattered here.
    g_bytes_unref(*entry);
    return true;
}

// The caller owns the reference in a filled result; a failed lookup or read gives nullopt, never a
// null pointer.
std::optional<GBytes*> PageSource::load(const std::string& relative) const {
    if (m_kind == Kind::Resource) {
        const std::string path = m_root + "/" + relative;
        GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes) return std::nullopt;
        return bytes;
    }
    const auto path = std::filesystem::path(m_root) / relative;
    // With an error code the check returns false instead of throwing. A folder is no regular file
    // either, so "assets" yields nullopt.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
    // The GBytes takes over the buffer and frees it with its last reference, so there is no g_free
    // here.
    return g_bytes_new_take(contents, length);
}

expected<PageFile, std::string> PageSource::read(std::string_view request_path) const {
    // Split into segments; a ".." segment could leave the UI's root, so it is refused.
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Each round takes the text up to the next slash: "/assets/index-1.js" gives "", "assets" and
    // "index-1.js", and the empty one is dropped. The last round sets `start` past the size, which
    // ends the loop.
    while (start <= request_path.size()) {
        auto end = request_path.find('/', start);
        if (end == std::string_view::npos) end = request_path.size();
        std::string segment(request_path.substr(start, end - start));
        if (segment == "..") return unexpected(std::string("path leaves the UI folder"));
        if (!segment.empty() && segment != ".") segments.push_back(std::move(segment));
        start = end + 1;
    }
    std::string relative;
    for (const auto& segment : segments) relative += (relative.empty() ? "" : "/") + segment;

    std::string served = relative.empty() ? "index.html" : relative;
    auto bytes = load(served);
    // Reached only when nothing has the exact name, so a real file without an extension still
    // wins. "/palette" falls back to the entry page, while "/assets/gone.js" has a dot and fails.
    if (!bytes && !segments.empty() && segments.back().find('.') == std::string::npos) {
        served = "index.html";
        bytes = load(served);
    }
    if (!bytes) return unexpected("not found: /" + relative);

    PageFile file;
    // From here `file` owns the reference that load() returned.
    file.bytes = *bytes;
    file.content_type = content_type_for(served);
    // A prefix test, because the type carries a charset after it. The shell sends the security
    // policy only with files marked here.
    file.is_html = file.content_type.starts_with("text/html");
    return file;
}

std::string content_type_for(std::string_view file_name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // The last dot counts, so "index.min.js" is looked up as ".js".
    auto dot = file_name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(file_name.substr(dot));
        // Lowered without regard to the locale, so "LOGO.PNG" matches ".png".
        for (auto& c : extension) c = static_cast<char>(g_ascii_tolower(c));
        for (const auto& [known, type] : kTypes)
            if (extension == known) return std::string(type);
    }
    // GLib guesses from the name alone, as no data is passed; without a MIME type the answer is
    // plain binary.
    g_autofree gchar* guessed = g_content_type_guess(std::string(file_name).c_str(), nullptr, 0, nullptr);
    g_autofree gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    return mime ? mime : "application/octet-stream";
}

std::string page_content_security_policy(const std::vector<std::string>& image_sources) {
    // The icons drawn as SVG data addresses load nothing.
    std::string images = "img-src 'self' data:";
    // Each source goes in as it stands after a space; with an empty list, images come only from
    // the page's own origin and data addresses.
    for (const auto& source : image_sources) images += " " + source;
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; " + images +
           "; connect-src 'self'; frame-src 'none'; object-src 'none'";
}

}  // namespace revlane
