import { QueryClientProvider } from '@tanstack/react-query';
import { queryClient } from './queryClient';
import { StartGate } from './StartGate';
import { SelectMenu } from '../ui';

export function Root() {
  return (
    <QueryClientProvider client={queryClient}>
      <StartGate />
      <SelectMenu />
    </QueryClientProvider>
  );
}
