/*
 * Keeps the launcher's system-wide shortcut in GNOME's own settings, as a custom keybinding whose
 * command GNOME runs when the keys are pressed. bind refuses a shortcut that GNOME already uses,
 * then writes the entry as accelerator text; current reads that text back into a Shortcut. Both
 * find the entry through own_path, which may also adopt one the user made for the launcher. The
 * settings are read anew on each call, so changes made in GNOME's own settings view are seen.
 */
#include "platform/gnome_keybindings.hpp"

#include <gio/gio.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#ifndef REVLANE_LAUNCHER_FROM_PROGRAM
// The launcher's path relative to the running program's directory; the default expects it beside
// the program, and a build with another layout defines its own.
#define REVLANE_LAUNCHER_FROM_PROGRAM "revlane"
#endif

namespace revlane {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomKeybinding = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomList = "custom-keybindings";
constexpr std::string_view kCustomBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr const char* kOwnName = "revlane";

// Where GNOME keeps the keybindings of its own, each key a list of accelerators (or
// one): the window manager's, mutter's, the shell's and the media keys.
constexpr const char* kTakenSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings",
    kMediaKeys,
};

// Gives a reference that the caller releases, or null where the schema is not installed. The
// lookup comes first because g_settings_new would abort the process on a missing schema.
GSettingsSchema* lookup_schema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

GSettings* open_settings(const char* id, const char* path = nullptr) {
    g_autoptr(GSettingsSchema) schema = lookup_schema(id);
    return schema ? g_settings_new_full(schema, nullptr, path) : nullptr;
}

// The closing slash is needed: GSettings accepts only paths that begin and end with one.
std::string own_default_path() { return std::string(kCustomBase) + kOwnName + "/"; }

// "<Primary><Alt>t" as modifiers and a keysym name; none for a modifier that the
// settings view cannot record (Meta, Hyper) or an empty accelerator.
std::optional<Shortcut> parse_accelerator(std::string_view text) {
    // Takes one bracketed name off the front per round. For "<Primary><Alt>t", `end` is 8, the
    // name is "primary" and 9 characters go; "<Alt>" follows, and "t" is left as the keysym with
    // kCtrl and kAlt set. A bracket that is never closed gives none, and a repeated modifier
    // changes nothing.
    std::uint8_t modifiers = 0;
    while (!text.empty() && text.front() == '<') {
        const auto end = text.find('>');
        if (end == std::string_view::npos) return std::nullopt;
        std::string name(text.substr(1, end - 1));
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == "shift")
            modifiers |= kShift;
        else if (name == "control" || name == "ctrl" || name == "primary")
            modifiers |= kCtrl;
        else if (name == "alt" || name == "mod1")
            modifiers |= kAlt;
        else if (name == "super" || name == "mod4")
            modifiers |= kCmd;
        else
            return std::nullopt;
        text.remove_prefix(end + 1);
    }
    if (text.empty()) return std::nullopt;
    return Shortcut::from_keysym(modifiers, text);
}

std::vector<std::string> string_list(GSettings* settings, const char* key) {
    g_auto(GStrv) values = g_settings_get_strv(settings, key);
    std::vector<std::string> out;
    for (GStrv v = values; v && *v; ++v) out.emplace_back(*v);
    return out;
}

std::string string_value(GSettings* settings, const char* key) {
    g_autofree char* value = g_settings_get_string(settings, key);
    return value ? value : "";
}

// A key's summary as a name for its use: "Keybinding to open the “Show Applications”
// view" reads "Open the Show Applications view".
std::string use_of_key(std::string summary) {
    for (std::string_view lead : {"Keybinding to ", "Binding to "})
        if (summary.starts_with(lead)) {
            summary.erase(0, lead.size());
            if (!summary.empty()) summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
            break;
        }
    for (std::string_view quote : {"\u201c", "\u201d"})
        for (auto at = summary.find(quote); at != std::string::npos; at = summary.find(quote)) summary.erase(at, quote.size());
    return summary;
}

// Compares the last path component, so "/usr/bin/revlane" counts, while a command with arguments,
// such as "revlane --show", counts only if it equals `ours` exactly.
bool runs_the_launcher(const std::string& command, const std::string& ours) {
    if (command == ours) return true;
    return std::filesystem::path(command).filename() == kOwnName;
}

// What GNOME calls the keybinding that has `shortcut`, if any but ours.
std::optional<std::string> gnome_use_of(const Shortcut& shortcut, GSettings* media_keys,
                                        const std::optional<std::string>& own) {
    // The first match wins, GNOME's own schemas before the custom entries. An accelerator that
    // does not parse, such as the empty one of a disabled key, is an empty optional and differs
    // from every shortcut, so it cannot match.
    for (const char* id : kTakenSchemas) {
        g_autoptr(GSettingsSchema) schema = lookup_schema(id);
        if (!schema) continue;
        g_autoptr(GSettings) settings = g_settings_new_full(schema, nullptr, nullptr);
        g_auto(GStrv) keys = g_settings_schema_list_keys(schema);
        for (GStrv key = keys; key && *key; ++key) {
            // This key holds the paths of the custom entries, not accelerators; the loop at the
            // end follows them.
            if (std::string_view(*key) == kCustomList) continue;
            g_autoptr(GVariant) value = g_settings_get_value(settings, *key);
            std::vector<std::string> accelerators;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                g_autofree const char** list = g_variant_get_strv(value, nullptr);
                for (const char** a = list; a && *a; ++a) accelerators.emplace_back(*a);
            } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
                accelerators.emplace_back(g_variant_get_string(value, nullptr));
            }
            for (const auto& accelerator : accelerators) {
                if (parse_accelerator(accelerator) != shortcut) continue;
                g_autoptr(GSettingsSchemaKey) schema_key = g_settings_schema_get_key(schema, *key);
                const char* summary = g_settings_schema_key_get_summary(schema_key);
                return use_of_key(summary && *summary ? summary : *key);
            }
        }
    }
    for (const auto& path : string_list(media_keys, kCustomList)) {
        if (own && path == *own) continue;
        g_autoptr(GSettings) custom = open_settings(kCustomKeybinding, path.c_str());
        if (!custom || parse_accelerator(string_value(custom, "binding")) != shortcut) continue;
        const std::string name = string_value(custom, "name");
        return name.empty() ? string_value(custom, "command") : name;
    }
    return std::nullopt;
}

}  // namespace

GnomeKeybindings::GnomeKeybindings(std::string command) : m_command(std::move(command)) {}

bool GnomeKeybindings::on_gnome() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    // A colon-separated list, such as "ubuntu:GNOME".
    std::string_view rest = desktops;
    // Entries are compared whole, so "GNOME-Classic" alone does not match. For "ubuntu:GNOME",
    // `end` is 6, "ubuntu" is dropped, and the last entry has no colon, so substr takes all that
    // is left.
    while (!rest.empty()) {
        const auto end = rest.find(':');
        if (rest.substr(0, end) == "GNOME") return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::string GnomeKeybindings::launcher_command() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return kOwnName;
    // With "../bin/revlane" defined and the program in /opt/revlane/lib, this gives
    // /opt/revlane/bin/revlane. If no regular file is there, the program itself becomes the
    // command.
    auto launcher = (program.parent_path() / REVLANE_LAUNCHER_FROM_PROGRAM).lexically_normal();
    if (!std::filesystem::is_regular_file(launcher, error)) launcher = program;
    g_autofree char* on_path = g_find_program_in_path(kOwnName);
    // The short name is used only when PATH leads to the same file; equivalent follows symbolic
    // links, so a link to the launcher counts. An error here gives false and so the full path.
    if (on_path && std::filesystem::equivalent(on_path, launcher, error)) return kOwnName;
    return launcher.string();
}

// The reverse of parse_accelerator, which must accept each name written here or current could not
// read the binding back. kCtrl and kAlt with "t" give "<Control><Alt>t".
std::string GnomeKeybindings::accelerator(const Shortcut& shortcut) {
    std::string out;
    if (shortcut.modifiers() & kShift) out += "<Shift>";
    if (shortcut.modifiers() & kCtrl) out += "<Control>";
    if (shortcut.modifiers() & kAlt) out += "<Alt>";
    if (shortcut.modifiers() & kCmd) out += "<Super>";
    return out + std::string(shortcut.keysym());
}

bool GnomeKeybindings::available() const {
    g_autoptr(GSettingsSchema) media_keys = lookup_schema(kMediaKeys);
    g_autoptr(GSettingsSchema) custom = lookup_schema(kCustomKeybinding);
    return media_keys && custom;
}

std::optional<std::string> GnomeKeybindings::own_path() const {
    g_autoptr(GSettings) media_keys = open_settings(kMediaKeys);
    if (!media_keys) return std::nullopt;
    const auto paths = string_list(media_keys, kCustomList);
    // The default path is looked for in the whole list first, so it wins over a handmade entry
    // listed before it, whatever its command is.
    for (const auto& path : paths)
        if (path == own_default_path()) return path;
    // One the user made by hand for the launcher is taken over rather than doubled.
    for (const auto& path : paths) {
        g_autoptr(GSettings) custom = open_settings(kCustomKeybinding, path.c_str());
        if (custom && runs_the_launcher(string_value(custom, "command"), m_command)) return path;
    }
    return std::nullopt;
}

std::optional<Shortcut> GnomeKeybindings::current() const {
    if (!available()) return std::nullopt;
    const auto path = own_path();
    if (!path) return std::nullopt;
    g_autoptr(GSettings) custom = open_settings(kCustomKeybinding, path->c_str());
    // An entry with an empty or unreadable binding gives none, just as if there were no entry.
    // `custom` is not null here, since available found its schema.
    return parse_accelerator(string_value(custom, "binding"));
}

expected<void, std::string> GnomeKeybindings::bind(const Shortcut& shortcut) {
    if (!available()) return unexpected(std::string("GNOME's keyboard settings are not installed"));
    g_autoptr(GSettings) media_keys = open_settings(kMediaKeys);
    const auto own = own_path();
    // `own` is left out of the search, so that binding the present shortcut again is not refused
    // because of our own entry.
    if (auto use = gnome_use_of(shortcut, media_keys, own))
        return unexpected("GNOME already uses " + shortcut.label() + " for \u201c" + *use + "\u201d");

    // An adopted entry keeps its path but gets our name and command along with the binding.
    const std::string path = own.value_or(own_default_path());
    g_autoptr(GSettings) custom = open_settings(kCustomKeybinding, path.c_str());
    const std::string binding = accelerator(shortcut);
    // The entry is complete before it is listed, so GNOME never runs half of it.
    const bool written = g_settings_set_string(custom, "name", "Revlane") &&
                         g_settings_set_string(custom, "command", m_command.c_str()) &&
                         g_settings_set_string(custom, "binding", binding.c_str());
    if (!written) return unexpected(std::string("GNOME's settings did not take the keybinding"));
    if (!own) {
        auto paths = string_list(media_keys, kCustomList);
        paths.push_back(path);
        // GSettings wants a null-terminated array. The pointers borrow from `paths`, which must
        // not change until the call is done.
        std::vector<const char*> list;
        for (const auto& p : paths) list.push_back(p.c_str());
        list.push_back(nullptr);
        if (!g_settings_set_strv(media_keys, kCustomList, list.data()))
            return unexpected(std::string("GNOME's settings did not take the keybinding"));
    }
    // GSettings writes in the background; this waits for it, so the keybinding is kept even if the
    // process ends right afterwards.
    g_settings_sync();
    return {};
}

}  // namespace revlane
