import { Fragment } from "react";
import { Separator } from "@/components/Separator";
import type { PullRequestStatus } from "./pullRequestStatus";
import { StatusIcon } from "./StatusIcon";

const SECTIONS: { title: string; lines: { status: PullRequestStatus; label: string; description: string }[] }[] = [
  {
    title: "Active Tasks",
    lines: [
      { status: "Building", label: "Building", description: "Running CI/CD checks" },
      { status: "Draft", label: "Draft", description: "Work in progress" },
    ],
  },
  {
    title: "Action Required",
    lines: [
      { status: "Failed", label: "Failed", description: "Some checks failed" },
      { status: "ChangesRequested", label: "Changes Requested", description: "Updates requested by reviewer" },
      { status: "Conflict", label: "Conflict", description: "Need to resolve merge conflicts" },
    ],
  },
  {
    title: "Ready for Review",
    lines: [{ status: "Ready", label: "Ready", description: "All checks passed" }],
  },
];

export function StatusLegend() {
  return (
    <div data-slot="status-legend" className="flex flex-col text-sm">
      {SECTIONS.map((section, index) => (
        <Fragment key={section.title}>
          {index > 0 ? <Separator className="my-3" /> : null}
          <section aria-label={section.title}>
            <h3 className="mb-3 text-zinc-500">{section.title}</h3>
            {section.lines.map((line) => (
              <div key={line.status} data-slot="status-legend-line" className="mb-2 grid grid-cols-2 items-center gap-2">
                <span className="flex items-center gap-2">
                  <span className="flex size-6 items-center justify-center">
                    <StatusIcon status={line.status} label={line.description} />
                  </span>
                  {line.label}
                </span>
                <span className="text-zinc-500 dark:text-zinc-400">{line.description}</span>
              </div>
            ))}
          </section>
        </Fragment>
      ))}
    </div>
  );
}
