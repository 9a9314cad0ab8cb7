import { CommentIcon, GearIcon, InfoIcon, LockIcon, type Icon } from "@primer/octicons-react";
import { AnimatePresence } from "motion/react";
import * as motion from "motion/react-m";
import { useState, type ComponentType } from "react";
import { useShowWindowOnce } from "@/bridge/useShowWindowOnce";
import { cn } from "@/lib/cn";
import { FeedbackForm } from "@/views/feedback/FeedbackForm";
import { AboutTab } from "./AboutTab";
import { GeneralTab } from "./GeneralTab";
import { SecurityTab } from "./SecurityTab";

interface Tab {
  label: string;
  fragment: string;
  icon: Icon;
  tile: string;
  content: ComponentType;
}

export const TABS: Tab[] = [
  { label: "General", fragment: "#general", icon: GearIcon, tile: "bg-sky-200 text-blue-800", content: GeneralTab },
  { label: "Security", fragment: "#security", icon: LockIcon, tile: "bg-yellow-200 text-yellow-700", content: SecurityTab },
  { label: "Feedback", fragment: "#feedback", icon: CommentIcon, tile: "bg-info text-white", content: FeedbackForm },
  { label: "About", fragment: "#about", icon: InfoIcon, tile: "bg-primary text-white", content: AboutTab },
];

const slide = { type: "spring", duration: 0.2, bounce: 0 } as const;

export function SettingsView() {
  useShowWindowOnce();
  const [selected, setSelected] = useState("#general");
  const tab = TABS.find((t) => t.fragment === selected) ?? TABS[0];
  const Content = tab.content;

  return (
    <div data-slot="settings-view" data-decorated="" className="grid h-full grid-cols-[168px_1fr] overflow-hidden">
      <nav
        aria-label="Settings"
        className="flex h-full flex-col gap-2 border-r border-pink-500/10 bg-zinc-100 p-2 dark:bg-zinc-900"
      >
        {TABS.map(({ label, fragment, icon: TabIcon, tile }) => (
          <a
            key={fragment}
            href={fragment}
            aria-current={fragment === selected ? "page" : undefined}
            onClick={() => setSelected(fragment)}
            className={cn(
              "flex items-center gap-2 rounded-lg p-1.5 text-sm font-medium outline-none focus-visible:ring-2 focus-visible:ring-ring/60",
              fragment === selected && "bg-zinc-900/5 dark:bg-white/10",
            )}
          >
            <span className={cn("flex rounded-md p-2", tile)}>
              <TabIcon size={16} />
            </span>
            {label}
          </a>
        ))}
      </nav>
      <div className="relative h-full min-w-0 overflow-x-hidden overflow-y-auto">
        <AnimatePresence mode="popLayout" initial={false}>
          <motion.div
            key={tab.fragment}
            data-slot="settings-content"
            data-tab={tab.fragment}
            className="flex min-h-full flex-col gap-7 px-4 py-2"
            initial={{ x: "-100%", opacity: 0 }}
            animate={{ x: 0, opacity: 1 }}
            exit={{ x: "200%", opacity: 0 }}
            transition={slide}
          >
            <Content />
          </motion.div>
        </AnimatePresence>
      </div>
    </div>
  );
}
