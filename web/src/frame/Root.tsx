import { useEffect } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { queryClient } from './queryClient';
import { StartGate } from './StartGate';
import { frameHome, installFocusKeeper } from './focusKeeper';
import { SelectMenu } from '../ui';

export function Root() {
  useEffect(() => installFocusKeeper(frameHome), []);
  return (
    <QueryClientProvider client={queryClient}>
      <StartGate />
      <SelectMenu />
    </QueryClientProvider>
  );
}
