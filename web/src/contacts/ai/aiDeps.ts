// What the AI pieces of the Contacts pages take from the workspace layer, in one place.
import { workspaceQueries, workspaceTemplatesApi, type AiProvider } from '../../workspace';

export * from '../../workspace/ai';
export type { AiProvider };
export { workspaceQueries };

export function workspaceTemplatesApiProviders(signal?: AbortSignal): Promise<AiProvider[]> {
  return workspaceTemplatesApi.aiProviders({ signal });
}
