// The page's "analysis" tab: loads the review and the recording and shows the review screen.
import { useMemo } from 'react';
import { Center, Loader } from '@mantine/core';
import { API_ORIGIN } from '../../api';
import { refreshAccessToken } from '../../auth';
import { useScopedTranslation } from '../../i18n';
import type { TranscriptChunk } from '../../live';
import { PostCallAskPanel } from './PostCallAskPanel';
import { PostCallReviewScreen } from './PostCallReviewScreen';
import { useRecording, useRecordingDownload, useRecordingStreamUrl, useSessionReview } from './queries';
import { NO_FEATURES, type RecordingStatus } from './types';

const LOADING_RECORDING: RecordingStatus = { verdict: 'processing', mediaKind: null, durationSeconds: null, sizeBytes: null, createdAt: null };

export interface PostCallTabProps {
  calendarEventId: string;
  accessToken: string;
  orgId: string;
  transcript: readonly TranscriptChunk[];
  transcriptLoading: boolean;
  repSpeakerId: string | null;
}

export default function PostCallTab({ calendarEventId, accessToken, orgId, transcript, transcriptLoading, repSpeakerId }: PostCallTabProps) {
  const t = useScopedTranslation('liveSession.postCall');
  const review = useSessionReview({ calendarEventId, organizationId: orgId, accessToken, baseUrl: API_ORIGIN, onUnauthorized: refreshAccessToken });
  const recording = useRecording({ calendarEventId, accessToken, orgId });
  const playable = recording.data?.verdict === 'playable';
  const streamUrl = useRecordingStreamUrl({ calendarEventId, accessToken, orgId, enabled: playable });
  const download = useRecordingDownload({ calendarEventId, accessToken, orgId });
  const ask = useMemo(() => <PostCallAskPanel calendarEventId={calendarEventId} accessToken={accessToken} orgId={orgId} />, [calendarEventId, accessToken, orgId]);

  if (review.isPending && review.fetchStatus !== 'idle') {
    return (
      <Center h="100%" data-testid="review-loading">
        <Loader size="sm" />
      </Center>
    );
  }
  const data = review.data;
  let rec: RecordingStatus | null;
  if (recording.data) rec = recording.data;
  else rec = recording.isPending && recording.fetchStatus !== 'idle' ? LOADING_RECORDING : null;
  return (
    <PostCallReviewScreen
      analysis={data?.analysis ?? null}
      review={data?.review ?? null}
      chapters={data?.chapters ?? null}
      recording={rec}
      recordingUrl={playable ? (streamUrl.data?.url ?? null) : null}
      transcript={transcript}
      transcriptLoading={transcriptLoading}
      repSpeakerId={repSpeakerId}
      askSlot={ask}
      onDownloadRecording={download}
      features={data?.features ?? NO_FEATURES}
      strings={t}
    />
  );
}
