/* Starts a program and watches the X screen until it stops changing: the moment the screen
 * first showed its final picture is when the program's first screen was complete.
 *   xframes <out dir> <settle ms> <timeout ms> -- <program> [args...]
 * Prints "pid <n>" once the program runs, "frame <ms> <hash>" for each new picture (ms from
 * just before exec), then "complete <ms>" and "settled" once nothing changed for <settle ms>
 * (or "timeout"). Writes the final picture (final.ppm), the one before it (before.ppm) and
 * every picture still kept (frame-<n>.ppm, n counting from 0) to <out dir>, then waits for the
 * program to end: the caller ends it and its children. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { KEPT = 16, POLL_US = 4000 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static uint64_t fnv1a(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) {
    h ^= p[i] & 0x00ffffffu;
    h *= 1099511628211ull;
  }
  return h;
}

typedef struct {
  uint64_t hash;
  double at;
  uint32_t* pixels;
} Frame;

static int write_ppm(const char* dir, const char* name, const uint32_t* px, int w, int h) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE* f = fopen(path, "wb");
  if (!f) return -1;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  unsigned char* row = malloc((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t p = px[(size_t)y * w + x];
      row[x * 3] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    fwrite(row, 3, (size_t)w, f);
  }
  free(row);
  return fclose(f);
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--")) {
    fprintf(stderr, "usage: %s <out dir> <settle ms> <timeout ms> -- <program> [args...]\n", argv[0]);
    return 2;
  }
  const char* out = argv[1];
  double settle = atof(argv[2]);
  double timeout = atof(argv[3]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xframes: cannot open display\n");
    return 1;
  }
  int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  if (!XShmQueryExtension(dpy) || DefaultDepth(dpy, screen) != 24) {
    fprintf(stderr, "xframes: needs MIT-SHM and a 24-bit screen\n");
    return 1;
  }
  XShmSegmentInfo shm;
  XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, NULL, &shm, w, h);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * h, IPC_CREAT | 0600);
  shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(dpy, &shm);
  XSync(dpy, False);
  shmctl(shm.shmid, IPC_RMID, NULL);
  size_t npx = (size_t)w * h;
  if (img->bytes_per_line != w * 4) {
    fprintf(stderr, "xframes: unexpected row stride\n");
    return 1;
  }

  fflush(stdout);
  double t0 = now_ms();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[5], argv + 5);
    perror("xframes: exec");
    _exit(127);
  }
  printf("pid %d\n", (int)child);
  fflush(stdout);

  Frame kept[KEPT] = {0};
  int count = 0; /* frames seen; kept[i % KEPT] holds frame i */
  double last_change = now_ms();
  int timed_out = 0;
  for (;;) {
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
    double at = now_ms() - t0;
    uint64_t hash = fnv1a((const uint32_t*)img->data, npx);
    if (count == 0 || kept[(count - 1) % KEPT].hash != hash) {
      Frame* f = &kept[count % KEPT];
      if (!f->pixels) f->pixels = malloc(npx * 4);
      memcpy(f->pixels, img->data, npx * 4);
      f->hash = hash;
      f->at = at;
      count++;
      last_change = now_ms();
      printf("frame %.1f %016llx\n", at, (unsigned long long)hash);
      fflush(stdout);
    } else if (count > 1 && now_ms() - last_change >= settle) {
      break;
    }
    if (at > timeout) {
      timed_out = 1;
      break;
    }
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "xframes: the program ended before its screen settled\n");
      return 1;
    }
    usleep(POLL_US);
  }

  /* The final picture may have shown before (a flicker): completion is its first showing
   * among the frames still kept. */
  Frame* final = &kept[(count - 1) % KEPT];
  int first = count - 1;
  for (int i = count - 1 - 1; i >= 0 && i >= count - KEPT; i--)
    if (kept[i % KEPT].hash == final->hash) first = i;
  double complete = kept[first % KEPT].at;
  write_ppm(out, "final.ppm", final->pixels, w, h);
  if (first > 0 && first - 1 >= count - KEPT) write_ppm(out, "before.ppm", kept[(first - 1) % KEPT].pixels, w, h);
  for (int i = count > KEPT ? count - KEPT : 0; i < count; i++) {
    char name[64];
    snprintf(name, sizeof name, "frame-%d.ppm", i);
    write_ppm(out, name, kept[i % KEPT].pixels, w, h);
  }
  printf("%s %.1f\n", timed_out ? "timeout" : "complete", complete);
  printf("settled\n");
  fflush(stdout);
  waitpid(child, NULL, 0);
  return timed_out ? 3 : 0;
}
