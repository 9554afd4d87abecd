// The sign-in card as it is drawn: the page renders it live, and the build renders it once per
// language into the page shell, so that the first screen can show before the page's code runs.
import type { CSSProperties, Ref } from 'react';
import { Box, Button, Center, Stack, Text, Title } from '@mantine/core';

const drag = { WebkitAppRegion: 'drag' } as CSSProperties;
const noDrag = { WebkitAppRegion: 'no-drag' } as CSSProperties;
export const SIGN_IN_BACKGROUND = 'linear-gradient(160deg, #0d1117 0%, #0f0a1e 100%)';

export interface SignInCardTexts {
  welcomeBack: string;
  subtitle: string;
  signIn: string;
}

export interface SignInCardProps {
  texts: SignInCardTexts;
  logoRef?: Ref<HTMLImageElement>;
  onSignIn?: () => void;
  /** Shown under the button when the credential store refused the sign-in. */
  error?: string | null;
}

export function SignInCard({ texts, logoRef, onSignIn, error = null }: SignInCardProps) {
  return (
    <Box pos="relative" mih="100vh" style={{ background: SIGN_IN_BACKGROUND, overflow: 'hidden' }}>
      <Box pos="absolute" top={0} left={0} right={0} h={36} style={drag} />
      <Box
        pos="absolute"
        top="30%"
        left="50%"
        w={480}
        h={480}
        style={{
          transform: 'translate(-50%, -50%)',
          borderRadius: '50%',
          background: 'radial-gradient(circle, rgba(139,92,246,0.12) 0%, transparent 70%)',
          pointerEvents: 'none',
        }}
      />
      <Center mih="100vh" pos="relative">
        <Stack align="center" gap="lg" w="100%" maw={300} style={noDrag}>
          <img ref={logoRef} src="/logos/vantiro-white.svg" alt="Vantiro" style={{ height: 36, width: 'auto' }} />
          <Stack align="center" gap={6}>
            <Title order={1} c="white" fw={700} style={{ fontSize: 26, letterSpacing: '-0.02em' }}>
              {texts.welcomeBack}
            </Title>
            <Text size="sm" c="dimmed" ta="center" lh={1.6}>
              {texts.subtitle}
            </Text>
          </Stack>
          <Button
            fullWidth
            size="md"
            radius="md"
            variant="gradient"
            gradient={{ from: '#8b5cf6', to: '#3b82f6', deg: 135 }}
            onClick={onSignIn}
          >
            {texts.signIn}
          </Button>
          {error !== null && (
            <Text role="alert" size="sm" c="red.4" ta="center" lh={1.5} data-testid="auth-store-error">
              {error}
            </Text>
          )}
        </Stack>
      </Center>
    </Box>
  );
}
