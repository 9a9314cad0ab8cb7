// Every building block and row on one page, for screenshots in both themes:
// harness.html?gallery&theme=light|dark
import { BookIcon, CopyIcon, DeviceDesktopIcon, MoonIcon, SunIcon } from "@primer/octicons-react";
import { useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { Button } from "@/components/Button";
import { IconRow } from "@/components/command/IconRow";
import { Dialog } from "@/components/Dialog";
import { FieldError } from "@/components/FieldError";
import { FieldGroup } from "@/components/FieldGroup";
import { FieldLabel } from "@/components/FieldLabel";
import { KeyCap } from "@/components/KeyCap";
import { ListGroupHeading } from "@/components/list/ListGroupHeading";
import { ListOption } from "@/components/list/ListOption";
import { ListSkeleton } from "@/components/ListSkeleton";
import { RadioCards } from "@/components/RadioCards";
import { Separator } from "@/components/Separator";
import { SettingsSection } from "@/components/SettingsSection";
import { ShortcutHint } from "@/components/ShortcutHint";
import { Spinner } from "@/components/Spinner";
import { Switch } from "@/components/Switch";
import { TextArea } from "@/components/TextArea";
import { TextInput } from "@/components/TextInput";
import { MotionProvider } from "@/components/MotionProvider";
import { Tooltip } from "@/components/Tooltip";
import { TooltipProvider } from "@/components/TooltipProvider";
import { H1, H3, H4, P } from "@/components/Typography";
import { applyTheme } from "@/theme/themeWatcher";
import { OrganizationRow } from "@/views/palette/rows/OrganizationRow";
import { PullRequestRow } from "@/views/palette/rows/PullRequestRow";
import { RepositoryRow } from "@/views/palette/rows/RepositoryRow";
import { StatusLegend } from "@/views/palette/rows/StatusLegend";
import { ORGANIZATIONS, reviewRequests, topRepositories, viewerPullRequests } from "./fixtures";
import "../index.css";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section data-gallery={title} className="flex flex-col gap-3 rounded-xl border border-pink-500/10 p-4">
      <h2 className="text-xs font-semibold tracking-wide text-zinc-500 uppercase">{title}</h2>
      {children}
    </section>
  );
}

function RowGroup({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <div role="presentation">
      <ListGroupHeading>{heading}</ListGroupHeading>
      <div role="group" aria-label={heading} className="flex flex-col gap-2">
        {children}
      </div>
    </div>
  );
}

function Gallery() {
  const [text, setText] = useState("A few lines about what went wrong.");
  const [checked, setChecked] = useState(true);
  const [theme, setTheme] = useState("system");
  const pullRequests = [...viewerPullRequests(), ...reviewRequests()];
  const repositories = topRepositories();
  const [selected, setSelected] = useState(pullRequests[1].id);

  return (
    <div className="h-full overflow-y-auto p-6">
      <div className="mx-auto grid max-w-5xl grid-cols-2 gap-4">
        <Section title="Buttons">
          <div className="flex flex-wrap gap-2">
            <Button>Default</Button>
            <Button variant="outline">Outline</Button>
            <Button variant="secondary">Secondary</Button>
            <Button variant="ghost">Ghost</Button>
            <Button variant="destructive">Delete</Button>
            <Button variant="link">Link</Button>
            <Button size="sm">Small</Button>
            <Button size="xs" variant="outline">Extra small</Button>
            <Button disabled>Disabled</Button>
            <Tooltip content="Copy the token">
              <Button size="icon" variant="ghost" aria-label="Copy">
                <CopyIcon size={16} />
              </Button>
            </Tooltip>
          </div>
        </Section>
        <Section title="Keys and hints">
          <div className="flex items-center gap-3 text-sm">
            <KeyCap>esc</KeyCap>
            <ShortcutHint label="Open" keys={["↵"]} />
            <ShortcutHint.Separator />
            <ShortcutHint label="Help" keys={["⌘", "/"]} />
            <ShortcutHint.Separator />
            <ShortcutHint label="View" keys={["tab"]} />
          </div>
          <Separator />
          <div className="flex items-center gap-4 text-primary">
            <Spinner />
            <Spinner centerDot className="text-yellow-400" />
          </div>
        </Section>
        <Section title="Typography">
          <H1>Revlane</H1>
          <H3>Level three</H3>
          <H4>Level four</H4>
          <P>Paragraph text with a generous line height for reading.</P>
        </Section>
        <Section title="Form">
          <FieldGroup>
            <FieldLabel htmlFor="token" rightSlot="Where do I find it?">Personal access token</FieldLabel>
            <TextInput name="token" placeholder="ghp_…" defaultValue="ghp_notavalidtoken" error="bad credentials" />
            <TextInput name="email" placeholder="you@example.com" />
            <TextArea name="body" value={text} onChange={(event) => setText(event.target.value)} error="" />
            <FieldError error="the message is too short" />
          </FieldGroup>
          <div className="flex items-center gap-3 text-sm">
            <Switch checked={checked} onCheckedChange={setChecked} aria-label="Launch at login" />
            Launch at login
          </div>
          <RadioCards
            legend="Theme"
            value={theme}
            onValueChange={setTheme}
            options={[
              { icon: <SunIcon size={20} />, label: "light", value: "light" },
              { icon: <MoonIcon size={20} />, label: "dark", value: "dark" },
              { icon: <DeviceDesktopIcon size={20} />, label: "system", value: "system" },
            ]}
          />
          <SettingsSection icon={<BookIcon />} title="About">
            <P className="text-sm">Version 0.1.0</P>
          </SettingsSection>
        </Section>
        <Section title="Rows">
          <div role="listbox" aria-label="Rows" className="flex flex-col gap-2">
            <RowGroup heading="Pull Requests">
              {pullRequests.map((pr) => (
                <ListOption key={pr.id} selected={selected === pr.id} onSelect={() => setSelected(pr.id)}>
                  <PullRequestRow pullRequest={pr} />
                </ListOption>
              ))}
            </RowGroup>
            <RowGroup heading="Organizations">
              {ORGANIZATIONS.map((org) => (
                <ListOption key={org.login} selected={selected === org.login} onSelect={() => setSelected(org.login)}>
                  <OrganizationRow organization={org} />
                </ListOption>
              ))}
            </RowGroup>
            <RowGroup heading="Repositories">
              {repositories.map((repo) => (
                <ListOption key={repo.id} selected={selected === repo.id} onSelect={() => setSelected(repo.id)}>
                  <RepositoryRow repository={repo} />
                </ListOption>
              ))}
              <ListOption selected={selected === "icon-row"} onSelect={() => setSelected("icon-row")}>
                <IconRow icon={<BookIcon className="text-info" />} label="Wiki" />
              </ListOption>
            </RowGroup>
          </div>
        </Section>
        <div className="flex flex-col gap-4">
          <Section title="Status legend">
            <StatusLegend />
          </Section>
          <Section title="List skeleton">
            <ListSkeleton rows={3} />
          </Section>
          <Section title="Dialog">
            <Dialog title="Status Legend" wide closeButton trigger={<Button variant="outline">Open dialog</Button>}>
              <StatusLegend />
            </Dialog>
          </Section>
        </div>
      </div>
    </div>
  );
}

applyTheme(new URLSearchParams(location.search).get("theme") ?? "dark");
createRoot(document.getElementById("root")!).render(
  <MotionProvider>
    <TooltipProvider>
      <Gallery />
    </TooltipProvider>
  </MotionProvider>,
);
