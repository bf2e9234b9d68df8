// Writes one setting and refreshes the settings the screens read.
import { useQueryClient } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';

export function useSettingWriter() {
  const client = useQueryClient();
  return async (key: string, value: string) => {
    await engineApi.setSetting(key, value).catch(() => {});
    await client.invalidateQueries({ queryKey: ['settings'] });
  };
}
