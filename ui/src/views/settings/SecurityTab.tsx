import { ClockIcon, KeyIcon, TrashIcon } from "@primer/octicons-react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { backendApi } from "@/bridge/backendApi";
import { useOnAuthMessage } from "@/bridge/useOnAuthMessage";
import { Button } from "@/components/Button";
import { ConfirmDialog } from "@/components/ConfirmDialog";
import { FieldGroup } from "@/components/FieldGroup";
import { FieldLabel } from "@/components/FieldLabel";
import { Separator } from "@/components/Separator";
import { SettingsSection } from "@/components/SettingsSection";
import { hasBrowserSignIn } from "@/views/setup/browserSignIn";
import { TokenDialog } from "@/views/setup/TokenDialog";
import { formatExpiry } from "./expiry";
import { tokenQuery } from "./settingsQueries";
import { TokenField } from "./TokenField";

export function SecurityTab() {
  const queryClient = useQueryClient();
  const { data } = useQuery(tokenQuery());
  const [tokenDialogOpen, setTokenDialogOpen] = useState(false);
  const refetchToken = () => void queryClient.invalidateQueries({ queryKey: tokenQuery().queryKey });

  useOnAuthMessage((event) => {
    if (event.payload?.authMessage?.ok === true) refetchToken();
  });

  return (
    <SettingsSection data-slot="security-tab" icon={<KeyIcon />} title="Authentication" className="flex-1">
      <FieldGroup className="gap-3">
        <FieldLabel htmlFor="token">GitHub Token</FieldLabel>
        <TokenField token={data?.value ?? ""} />
        {data?.expire_at ? (
          <p data-slot="token-expiry" className="flex items-center gap-1.5 text-xs text-zinc-500">
            <ClockIcon size={16} />
            Expires on {formatExpiry(data.expire_at)}
          </p>
        ) : null}
      </FieldGroup>
      <Separator className="my-4" />
      <div className="flex flex-col gap-2">
        <h5 className="text-sm font-medium">Update Authentication</h5>
        <div className="flex items-center gap-2 text-sm">
          {hasBrowserSignIn() ? (
            <>
              <Button onClick={() => void backendApi.startAuthFlow().catch(() => {})}>Login with GitHub</Button>
              <span> or </span>
            </>
          ) : null}
          <Button variant="outline" onClick={() => setTokenDialogOpen(true)}>
            Configure via PAT
          </Button>
        </div>
      </div>
      <div className="mt-auto flex flex-col">
        <Separator className="mb-2" />
        <div className="flex justify-end">
          <ConfirmDialog
            trigger={
              <Button variant="destructive">
                <TrashIcon size={16} />
                Delete Token
              </Button>
            }
            title="Delete GitHub Token?"
            description="This action cannot be undone and you will need to re-authenticate."
            action={
              <Button variant="destructive" onClick={() => void backendApi.deleteToken().catch(() => {})}>
                <TrashIcon size={16} />
                Delete
              </Button>
            }
          />
        </div>
      </div>
      <TokenDialog open={tokenDialogOpen} onOpenChange={setTokenDialogOpen} onAuthSuccess={refetchToken} />
    </SettingsSection>
  );
}
