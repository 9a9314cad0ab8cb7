import { LockIcon, RepoIcon } from "@primer/octicons-react";
import { IconBox } from "@/components/command/IconBox";
import { avatarAt } from "@/lib/github";

export function RepositoryAvatar({
  avatarUrl,
  isPrivate,
  isInOrganization,
  className,
}: {
  avatarUrl: string;
  isPrivate: boolean;
  isInOrganization: boolean;
  className?: string;
}) {
  return (
    <IconBox data-slot="repository-avatar" className={className}>
      {/* Keyed by its picture: a row that another entry takes over never shows the old one while the new one loads. */}
      {isInOrganization ? (
        <img key={avatarUrl} src={avatarAt(avatarUrl, 24)} alt="Avatar" className="size-6 rounded" loading="lazy" />
      ) : isPrivate ? (
        <LockIcon size={16} aria-label="Private repository" className="text-warning" />
      ) : (
        <RepoIcon size={16} aria-label="Public repository" className="text-info" />
      )}
    </IconBox>
  );
}
