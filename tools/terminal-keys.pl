#!/usr/bin/env perl
# The run command's key forwarder on a machine without a display: reads key
# presses from the terminal and sends them, through one long-lived xdotool,
# to the Vanterlook window (or to a message box of it while one is open).
#
#   terminal-keys.pl send PID MAIN_WINDOW SCREENSHOT_FILE
#       exits 0 when the program PID has ended, 10 when the user asked to
#       quit (Ctrl+C) or the terminal went away (end of input, SIGHUP).
#   terminal-keys.pl decode
#       prints each key it would send, one a line, for what it reads.
#   terminal-keys.pl legend
#       the keys a terminal types differently.
#
# One process reads the terminal and never waits for anything else, so
# that each key is timed when it came and a sequence is read whole however
# busy the machine is; a second one sends the keys.
use strict;
use warnings;
use IO::Handle;
use IO::Select;
use IPC::Open2;
use POSIX ();
use Time::HiRes qw(time);

# A terminal reports a held key as the same key again and again: the first
# repeat after a delay (X: 660 ms, the Linux console: 250 ms), then at 25 to
# 33 a second. The window discards such repeats, so here they are dropped
# too: two of the same key closer than this are a hold, and a key equal to
# the last one waits this long to see whether it starts one.
my $repeat_s = 0.05;
# How long the rest of an escape sequence may take: a lone ESC is the
# Escape key after the short wait; a sequence begun is never cut short.
my $escape_s = 0.1;
my $sequence_s = 1.0;

my %key_names = (
  ' ' => 'space', ',' => 'comma', '.' => 'period', '-' => 'minus', '=' => 'equal', '+' => 'plus',
  '[' => 'bracketleft', ']' => 'bracketright', '/' => 'slash', ';' => 'semicolon', "'" => 'apostrophe',
  '\\' => 'backslash', '`' => 'grave',
);

# xdotool name of a character typed without modifiers; undef when it has
# none (typed as text instead).
sub key_name {
  my ($c) = @_;
  return $c if $c =~ /^[a-z0-9]$/;
  return $key_names{$c};
}

# The modifier prefix of an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
sub modifiers {
  my $m = ($_[0] // 1) - 1;
  $m = 0 if $m < 0;
  my $out = '';
  $out .= 'ctrl+' if $m & 4;
  $out .= 'shift+' if $m & 1;
  $out .= 'alt+' if $m & 2;
  return $out;
}

# The key of a character code of the "CSI u" and modifyOtherKeys forms.
sub code_key {
  my ($code) = @_;
  return '' unless defined $code && $code =~ /^\d+$/;
  my %named = (9 => 'Tab', 13 => 'Return', 27 => 'Escape', 32 => 'space', 127 => 'BackSpace');
  return $named{$code} if exists $named{$code};
  return '' unless $code >= 33 && $code <= 126;
  my $c = chr $code;
  return 'shift+' . lc $c if $c =~ /[A-Z]/;
  return key_name($c) // '';
}

my %final_keys = (A => 'Up', B => 'Down', C => 'Right', D => 'Left', H => 'Home', F => 'End',
  P => 'F1', Q => 'F2', R => 'F3', S => 'F4');
my %tilde_keys = (1 => 'Home', 7 => 'Home', 2 => 'Insert', 3 => 'Delete', 4 => 'End', 8 => 'End',
  5 => 'Prior', 6 => 'Next', 11 => 'F1', 12 => 'F2', 13 => 'F3', 14 => 'F4', 15 => 'F5', 17 => 'F6',
  18 => 'F7', 19 => 'F8', 20 => 'F9', 21 => 'F10', 23 => 'F11', 24 => 'F12');

# The key at the start of $buf: (key, bytes used), or () while its sequence
# is not complete yet ($final: no more bytes will come). The key is an
# xdotool key, "text:CHARACTERS", "quit", "repeat" (a key the terminal marks
# as repeated) or '' for a sequence we do not know.
sub next_key {
  my ($buf, $final) = @_;
  my $b = substr $buf, 0, 1;
  my %single = ("\x00" => 'shift+space', "\x05" => 'ctrl+Return', "\x14" => 'ctrl+shift+Return',
    "\x0f" => 'ctrl+i', "\x0b" => 'ctrl+shift+l', "\x10" => 'shift+Tab', "\x03" => 'quit', "\r" => 'Return',
    "\n" => 'Return', "\t" => 'Tab', "\x7f" => 'BackSpace', "\x08" => 'BackSpace');
  return ($single{$b}, 1) if exists $single{$b};
  return escape_sequence($buf, $final) if $b eq "\e";
  return ('shift+' . lc $b, 1) if $b =~ /[A-Z]/;
  return ('ctrl+' . chr(ord($b) + 96), 1) if ord($b) >= 1 && ord($b) <= 26;
  my $name = key_name($b);
  return ($name, 1) if defined $name;
  # Other characters (punctuation with Shift, letters beyond ASCII) are
  # typed as text: the lead byte of UTF-8 says how many bytes follow.
  my $lead = ord $b;
  my $n = $lead >= 0xf0 ? 4 : $lead >= 0xe0 ? 3 : $lead >= 0xc0 ? 2 : 1;
  if (length($buf) < $n) {
    return () unless $final;
    $n = length $buf;
  }
  return ($lead >= 0x20 && $lead != 0x7f ? 'text:' . substr($buf, 0, $n) : '', $n);
}

sub escape_sequence {
  my ($buf, $final) = @_;
  if (length($buf) < 2) {
    return $final ? ('Escape', 1) : ();
  }
  my $intro = substr $buf, 1, 1;
  return ('Escape', 2) if $intro eq "\e";
  if ($intro ne '[' && $intro ne 'O') {
    # Alt with a character: ESC then the character.
    return ('alt+shift+' . lc $intro, 2) if $intro =~ /[A-Z]/;
    return ('alt+Return', 2) if $intro eq "\r";
    return ('alt+BackSpace', 2) if $intro eq "\x7f";
    my $name = key_name($intro);
    return (defined $name ? "alt+$name" : '', 2);
  }
  # Linux console function keys: ESC [ [ A..E.
  if ($intro eq '[' && substr($buf, 2, 1) eq '[') {
    return $final ? ('', length $buf) : () if length($buf) < 4;
    my %console = (A => 'F1', B => 'F2', C => 'F3', D => 'F4', E => 'F5');
    return ($console{substr $buf, 3, 1} // '', 4);
  }
  # CSI or SS3: parameters, then one final byte.
  my $rest = substr $buf, 2;
  unless ($rest =~ /^([0-9;:]*)([\x20-\x2f]*)([\x40-\x7e])/) {
    return () unless $final || $rest =~ /[^0-9;:\x20-\x2f]/;
    return ('', length $buf) if $final;
    # Not a sequence after all: the ESC alone, the rest read as keys.
    return ('Escape', 1);
  }
  my ($params, $final_byte) = ($1, $3);
  my $used = 2 + length($1) + length($2) + 1;
  my @fields = split /;/, $params, -1;
  my ($first) = split /:/, ($fields[0] // '');
  $first = 1 if !defined $first || $first eq '';
  my ($mod, $event) = split /:/, ($fields[1] // '1');
  $mod = 1 if !defined $mod || $mod eq '';
  # The kitty keyboard protocol marks repeats (2) and releases (3).
  return ('repeat', $used) if defined $event && $event eq '2';
  return ('', $used) if defined $event && $event eq '3';
  my $key = '';
  if ($final_byte eq 'Z') {
    return ('shift+Tab', $used);
  } elsif (exists $final_keys{$final_byte}) {
    $key = $final_keys{$final_byte};
  } elsif ($final_byte eq '~') {
    if ($first eq '27') {
      # xterm's modifyOtherKeys: ESC [ 27 ; modifier ; code ~
      $key = code_key($fields[2]);
    } else {
      $key = $tilde_keys{$first} // '';
    }
  } elsif ($final_byte eq 'u') {
    # The "CSI u" form: ESC [ code ; modifier u
    $key = code_key($first);
  }
  return ($key eq '' ? '' : modifiers($mod) . $key, $used);
}

# Reads the terminal (STDIN) and hands each key, its repeats dropped, to
# $deliver; returns 10 on quit or the end of input, 0 when $alive says the
# program has ended.
sub read_keys {
  my ($deliver, $alive) = @_;
  my $sel = IO::Select->new(\*STDIN);
  my ($buf, $buf_time, $chunk_time) = ('', 0, 0);
  my ($last_key, $last_time) = ('', -1);
  my $pending;    # [key, time]: equal to the last one, waiting to see whether a hold starts
  my $eof = 0;
  local $SIG{HUP} = local $SIG{INT} = local $SIG{TERM} = sub { $eof = 1 };
  my $take = sub {
    my ($key, $t) = @_;
    return if $key eq '' || $key eq 'repeat';
    if ($pending) {
      if ($key eq $pending->[0] && $t - $pending->[1] < $repeat_s) {
        # The pending one was the first repeat of a hold.
        $pending = undef;
        $last_time = $t;
        return;
      }
      $deliver->($pending->[0]);
      $pending = undef;
    }
    if ($key eq $last_key && $t - $last_time < $repeat_s) {
      $last_time = $t;
      return;
    }
    if ($key eq $last_key && $key ne 'quit') {
      $pending = [$key, $t];
      $last_time = $t;
      return;
    }
    $deliver->($key);
    ($last_key, $last_time) = ($key, $t);
  };
  while (1) {
    my $now = time;
    # Keys complete in the buffer.
    while ($buf ne '') {
      my $waited = $now - $buf_time;
      my $final = $eof || $waited >= $sequence_s || ($buf eq "\e" && $waited >= $escape_s);
      my ($key, $used) = next_key($buf, $final);
      last unless defined $key;
      substr($buf, 0, $used) = '';
      my $key_time = $buf_time;
      # What is left of the buffer came with the last read.
      $buf_time = $chunk_time;
      if ($key eq 'quit') {
        $deliver->($pending->[0]) if $pending;
        $deliver->('quit');
        return 10;
      }
      $take->($key, $key_time);
    }
    if ($eof) {
      $deliver->($pending->[0]) if $pending;
      return 10;
    }
    my $wait = 0.2;
    $wait = $pending->[1] + $repeat_s - $now if $pending;
    $wait = ($buf eq "\e" ? $escape_s : $sequence_s) - ($now - $buf_time) if $buf ne '';
    $wait = 0 if $wait < 0;
    if ($sel->can_read($wait)) {
      my $got = sysread STDIN, my $chunk, 4096;
      if (!$got) {
        # The end of input, or an error once the terminal is gone.
        next if !defined $got && $! == POSIX::EINTR;
        $eof = 1;
        next;
      }
      # A key is timed by its first byte: what waits in the buffer is the
      # start of a sequence that came earlier.
      $chunk_time = time;
      $buf_time = $chunk_time if $buf eq '';
      $buf .= $chunk;
      next;
    }
    if ($pending && time - $pending->[1] >= $repeat_s) {
      $deliver->($pending->[0]);
      $pending = undef;
    }
    return 0 unless $alive->();
  }
}

sub legend {
  print "Keys a terminal cannot send: Ctrl+Space for Shift+Space, Ctrl+E for Ctrl+Enter, "
    . "Ctrl+T for Ctrl+Shift+Enter, Ctrl+O for Ctrl+I, Ctrl+K for Ctrl+Shift+L, Ctrl+P for Shift+Tab.\n";
}

# The sender: one xdotool reading commands, each answered before the next
# goes, so keys and focus changes keep their order.
my ($xdo_out, $xdo_in, $xdo_pid);
sub xdotool_start {
  local $ENV{LC_ALL} = 'C.UTF-8';
  $xdo_pid = open2($xdo_out, $xdo_in, 'xdotool', '-');
}

sub xdotool_do {
  my ($command) = @_;
  for my $try (1, 2) {
    xdotool_start() unless $xdo_pid;
    local $SIG{PIPE} = 'IGNORE';
    if (print {$xdo_in} "$command\ngetmouselocation\n" and $xdo_in->flush) {
      my $answer = <$xdo_out>;
      return 1 if defined $answer;
    }
    # It ended (an X error ends it): a new one takes the command again.
    close $xdo_in;
    close $xdo_out;
    waitpid $xdo_pid, 0;
    $xdo_pid = undef;
  }
  return 0;
}

# The window that takes keys now: a message box of the program while one
# is shown, else the main window.
sub key_target {
  my ($main) = @_;
  open my $search, '-|', 'xdotool', 'search', '--onlyvisible', '--classname', 'vanterlook.exe' or return $main;
  my @windows = grep { /^\d+$/ && $_ ne $main } map { chomp; $_ } <$search>;
  close $search;
  return @windows ? $windows[0] : $main;
}

sub send_keys {
  my ($main, $shot) = @_;
  my $focused = '';
  while (my $key = <STDIN>) {
    chomp $key;
    last if $key eq 'quit';
    if ($key eq 'F12') {
      my $ok = system("import -window root '$shot' >/dev/null 2>&1") == 0;
      print $ok ? "Screenshot saved to $shot\n" : "The screenshot could not be saved.\n";
      next;
    }
    my $target = key_target($main);
    if ($target ne $focused) {
      system('timeout', '3', 'xdotool', 'windowfocus', '--sync', $target);
      $focused = $target;
    }
    if ($key =~ /^text:(.*)$/s) {
      xdotool_do("type -- $1");
    } else {
      xdotool_do("key $key");
    }
  }
  if ($xdo_pid) {
    close $xdo_in;
    waitpid $xdo_pid, 0;
  }
}

binmode STDIN;
binmode STDOUT;
STDOUT->autoflush(1);
my $mode = shift @ARGV // '';
if ($mode eq 'legend') {
  legend();
} elsif ($mode eq 'decode') {
  exit read_keys(sub { print "$_[0]\n" }, sub { 1 });
} elsif ($mode eq 'send') {
  my ($pid, $main, $shot) = @ARGV;
  # Output to a terminal that has gone is dropped, never fatal.
  $SIG{PIPE} = 'IGNORE';
  pipe my $keys_out, my $keys_in or die "pipe: $!";
  my $sender = fork // die "fork: $!";
  if ($sender == 0) {
    close $keys_in;
    open STDIN, '<&', $keys_out or die;
    $SIG{HUP} = $SIG{INT} = $SIG{TERM} = 'IGNORE';
    send_keys($main, $shot);
    POSIX::_exit(0);
  }
  close $keys_out;
  $keys_in->autoflush(1);
  my $status = read_keys(sub { print {$keys_in} "$_[0]\n" }, sub { kill 0, $pid });
  # The keys read before the end are all sent.
  close $keys_in;
  waitpid $sender, 0;
  exit $status;
} else {
  die "usage: terminal-keys.pl send PID MAIN_WINDOW SCREENSHOT | decode | legend\n";
}
