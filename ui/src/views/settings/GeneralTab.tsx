import { KeyboardIcon } from "./KeyboardIcon";
import { SettingsSection } from "@/components/SettingsSection";
import { AutoStartSwitch } from "./AutoStartSwitch";
import { DesktopShortcutSetup } from "./DesktopShortcutSetup";
import { ShortcutRecorder } from "./ShortcutRecorder";

export function GeneralTab() {
  return (
    <div data-slot="general-tab" className="flex flex-col gap-7">
      <AutoStartSwitch />
      <SettingsSection icon={<KeyboardIcon />} title="Shortcut">
        <ShortcutRecorder />
        <DesktopShortcutSetup />
      </SettingsSection>
    </div>
  );
}
