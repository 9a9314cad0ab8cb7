#include "window/windows.hpp"

#include "core/app_state.hpp"
#include "revlane/base/log.hpp"

namespace revlane {

std::string build_startup_script(const std::string& view, const std::string& version, const Settings& settings) {
    // The settings go in as JSON text, which escapes quotes inside their strings.
    return "\n        globalThis.currentView = \"" + view + "\";\n        globalThis.appVersion = \"" + version +
           "\";\n        globalThis.settings = " + to_compact(settings.to_json()) + ";\n        ";
}

expected<void, WindowError> create_palette_window(AppState& state) {
    WindowOptions options;
    options.kind = WindowKind::Palette;
    options.label = kPaletteLabel;
    options.title = state.config.product_name;
    options.page_path = "palette";
    options.init_script = build_startup_script("palette", state.config.version, state.settings->snapshot());
    options.width = 800;
    options.height = 600;
    if (auto created = state.shell().create_window(options); !created)
        return unexpected(WindowError{WindowError::Kind::CreateFailed, options.label, created.error()});
    return {};
}

expected<void, WindowError> create_plain_window(AppState& state, const WindowSpec& spec) {
    WindowOptions options;
    options.kind = WindowKind::Plain;
    options.label = spec.label;
    options.title = spec.title;
    options.page_path = spec.page_path;
    options.init_script = build_startup_script(spec.view, state.config.version, state.settings->snapshot());
    options.width = spec.width;
    options.height = spec.height;
    if (auto created = state.shell().create_window(options); !created)
        return unexpected(WindowError{WindowError::Kind::CreateFailed, spec.label, created.error()});
    return {};
}

expected<void, WindowError> show_and_focus(AppState& state, const std::string& label) {
    auto& shell = state.shell();
    auto visible = shell.is_visible(label);
    if (!visible) return unexpected(WindowError{WindowError::Kind::VisibilityCheckFailed, label, visible.error()});
    if (!*visible)
        if (auto shown = shell.show(label); !shown)
            return unexpected(WindowError{WindowError::Kind::ShowFailed, label, shown.error()});
    if (auto focused = shell.focus(label); !focused)
        return unexpected(WindowError{WindowError::Kind::FocusFailed, label, focused.error()});
    return {};
}

expected<void, WindowError> show_app(AppState& state) {
    auto& shell = state.shell();
    if (shell.has_window(kSetupWindow.label) && !state.github->has_token())
        return show_and_focus(state, kSetupWindow.label);
    if (!shell.has_window(kPaletteLabel))
        if (auto created = create_palette_window(state); !created) return created;
    return show_and_focus(state, kPaletteLabel);
}

}  // namespace revlane
