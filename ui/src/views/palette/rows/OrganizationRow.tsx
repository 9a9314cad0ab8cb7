import { RowLayout } from "@/components/command/RowLayout";
import type { Organization } from "@/lib/types";
import { organizationLabel } from "../paletteStore";
import { RepositoryAvatar } from "./RepositoryAvatar";

export function OrganizationRow({ organization }: { organization: Organization }) {
  return (
    <RowLayout data-slot="organization-row">
      <RepositoryAvatar avatarUrl={organization.avatarUrl} isPrivate={false} isInOrganization />
      <span className="truncate font-medium">{organizationLabel(organization)}</span>
      <span />
    </RowLayout>
  );
}
