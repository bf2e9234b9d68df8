// The addresses a message can be sent from, shared by the From chooser and the signature preview.
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';

export function useFromOptions() {
  return useQuery({ queryKey: ['fromOptions'], queryFn: engineApi.fromOptions, staleTime: 60_000 });
}
