#!/usr/bin/perl
# A TCP relay that breaks the connection it carries part-way, for tests of
# transfers cut off in the middle. Run inside the test server's namespace:
#
#   cut-proxy.pl LISTEN_PORT TARGET_PORT UP_BYTES DOWN_BYTES MODE
#
# Relays 127.0.0.1:LISTEN_PORT to 127.0.0.1:TARGET_PORT. Once more than
# UP_BYTES went from the client to the server, or more than DOWN_BYTES the
# other way (0: no limit), it either closes both sides at once (MODE "cut")
# (the client reads the end of the connection) or stops forwarding and keeps both open, a server that went silent
# (MODE "stall"). Each connection is relayed by a process of its own.
# Prints "ready" once it listens.
use strict;
use warnings;
use IO::Socket::INET;
use IO::Select;

my ($listen, $target, $upLimit, $downLimit, $mode) = @ARGV;
die "usage: $0 LISTEN TARGET UP DOWN cut|stall\n" unless defined $mode;
$SIG{CHLD} = 'IGNORE';
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => $listen, Listen => 10, ReuseAddr => 1)
    or die "cut-proxy: cannot listen on $listen: $!\n";
$| = 1;
print "ready\n";

while (my $client = $server->accept) {
    my $pid = fork;
    next if !defined $pid;
    if ($pid) { close $client; next; }
    close $server;
    my $upstream = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $target) or exit 1;
    my %peer = ($client => $upstream, $upstream => $client);
    my %count = ($client => 0, $upstream => 0);
    my %limit = ($client => $upLimit, $upstream => $downLimit);
    my $sel = IO::Select->new($client, $upstream);
    while (1) {
        for my $from ($sel->can_read) {
            my $n = sysread($from, my $buf, 16384);
            exit 0 if !$n;
            $count{$from} += $n;
            if ($limit{$from} && $count{$from} > $limit{$from}) {
                if ($mode eq 'stall') { sleep 3600 while 1; }
                # The client sees the server end the connection (not a reset,
                # so it is not killed by a broken pipe while still sending).
                shutdown($upstream, 2);
                shutdown($client, 1);
                my $drain = IO::Select->new($client);
                while ($drain->can_read(10)) { last if !sysread($client, my $rest, 65536); }
                exit 0;
            }
            syswrite($peer{$from}, $buf) // exit 0;
        }
    }
}
