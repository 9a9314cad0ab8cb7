import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { organization, pullRequest, repository } from "@/dev/fixtures";
import type { Repository } from "@/lib/types";
import { OrganizationRow } from "./OrganizationRow";
import { PullRequestRow } from "./PullRequestRow";
import { RepositoryRow } from "./RepositoryRow";
import { ReviewDecisionBadge, reviewDecisionText } from "./ReviewDecisionBadge";

describe("review decision badge", () => {
  it.each([
    ["APPROVED", "Approved", "text-success"],
    ["REVIEW_REQUIRED", "Review Required", "text-info"],
    ["CHANGES_REQUESTED", "Changes Requested", "text-warning"],
    ["DISMISSED_BY_BOT", "Dismissed By_bot", "text-zinc-200"],
  ])("%s reads %s", (value, text, colour) => {
    render(<ReviewDecisionBadge value={value} />);
    const badge = screen.getByText(text);
    expect(badge).toHaveClass(colour);
  });

  it("only the first underscore becomes a space", () => {
    expect(reviewDecisionText("A_B_C")).toBe("A B_c");
  });

  it("shows nothing without a decision, and the avatar keeps its place", () => {
    const pr = pullRequest({ owner: "quillwork", name: "nib" }, 4, "Trim nibs", { reviewDecision: null }, "ines-okafor");
    const { container } = render(<PullRequestRow pullRequest={pr} />);
    expect(container.querySelector('[data-slot="review-decision-badge"]')).toBeNull();
    expect(screen.getByRole("img", { name: "ines-okafor" })).toBeInTheDocument();
    expect(screen.getByText("quillwork/nib")).toBeInTheDocument();
  });
});

describe("repository rows", () => {
  it("an organization's private repository shows the owner's avatar", () => {
    render(<RepositoryRow repository={repository("fernhill-labs", "vault", { isPrivate: true })} />);
    expect(screen.getByRole("img", { name: "Avatar" })).toBeInTheDocument();
    expect(screen.queryByLabelText("Private repository")).toBeNull();
  });

  it("a personal private repository shows the padlock, a public one the book", () => {
    const { rerender } = render(<RepositoryRow repository={repository("tovah-quist", "diary", { isPrivate: true })} />);
    expect(screen.getByLabelText("Private repository")).toBeInTheDocument();
    rerender(<RepositoryRow repository={repository("tovah-quist", "kettle")} />);
    expect(screen.getByLabelText("Public repository")).toBeInTheDocument();
  });

  it("missing counts read 0 and hideOwner drops the owner", () => {
    const partial = { ...repository("tovah-quist", "sparse") } as Partial<Repository>;
    delete partial.stargazerCount;
    delete partial.pullRequests;
    delete partial.issues;
    render(<RepositoryRow repository={partial as Repository} hideOwner />);
    expect(screen.getByText("sparse")).toBeInTheDocument();
    expect(screen.getByTitle("Stars")).toHaveTextContent("0");
    expect(screen.getByTitle("Open pull requests")).toHaveTextContent("0");
    expect(screen.getByTitle("Open issues")).toHaveTextContent("0");
  });
});

describe("organization rows", () => {
  it.each([
    ["a display name", "Fernhill Labs", "Fernhill Labs"],
    ["no display name", "fernhill-labs", null],
    ["an empty display name", "fernhill-labs", ""],
  ])("with %s the row reads %s", (_, text, name) => {
    const { container } = render(<OrganizationRow organization={organization("fernhill-labs", name)} />);
    expect(container.querySelector('[data-slot="organization-row"]')).toHaveTextContent(new RegExp(`^${text}$`));
  });
});
