import { currentPageOf, usePaletteStore } from "../paletteStore";
import { CodeSearchPage } from "./CodeSearchPage";
import { HomePage } from "./HomePage";
import { OrganizationPage } from "./OrganizationPage";
import { PullRequestsPage } from "./PullRequestsPage";
import { RepositoryPage } from "./RepositoryPage";

export function CurrentPage() {
  const page = usePaletteStore(currentPageOf);
  switch (page.to) {
    case "home":
      return <HomePage />;
    case "pull-requests":
      return <PullRequestsPage key={page.params.filter} filter={page.params.filter} />;
    case "org":
      return <OrganizationPage key={page.params.name} login={page.params.name} />;
    case "repository":
      return <RepositoryPage key={page.params.id} id={page.params.id} />;
    case "search":
      return <CodeSearchPage owner={page.params.owner} repo={page.params.repo} />;
  }
}
