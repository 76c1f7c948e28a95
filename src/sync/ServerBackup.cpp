/*
 * Builds command lines, plan texts and archives for a perl helper that changes files under the
 * server configuration folder, and reads back what the helper prints. Command removes the helper's
 * comment lines and passes its text to perl -e, followed by the mode, the quoted root folder and
 * each quoted argument. For a bulk commit, Plan writes the tab-separated plan and TTarWriter packs
 * it with the uploads into a ustar archive. Gzip can compress that archive, and the helper's
 * stream mode unpacks it. ReadReport turns the helper's tab-separated output lines into a TReport.
 */
#include "sync/ServerBackup.h"
#include "store/Store.h"

#include <QDateTime>

#include <array>

namespace {

// The helper's text, run by perl with MODE and ROOT as its first two arguments. Before anything is
// touched, apply checks each upload's size and, when a hash is given, its sha256, then syncs the
// staged files. For each change it keeps the old file in a new backup folder, as a hard link or as
// a copy with the same owner and mode, before replacing or deleting it. A failed change takes its
// backup copy out again. The manifest is written as manifest.part and renamed. A backup that
// changed something prunes the list to the newest $KEEP. Rollback restores by copying, leaving the
// backup intact.
const char* const Program = R"PERL(# Runs on the server, as root, started by Kestrix over plink with "perl -e".
# Puts uploaded files in place, deletes files, keeps what it replaces or
# deletes in a backup, and rolls a backup back. Only modules of perl-base.
#
#   MODE stream  ROOT [gzip] unpack the tar stream on standard input (gzip:
#                            compressed) into a staging folder, then place
#                            what its plan says; ends with status 0 only when
#                            something changed
#   MODE place   ROOT PLAN   place what PLAN says (files uploaded beforehand)
#   MODE rollback ROOT ID OPERATOR   put back what backup ID replaced or deleted,
#                            delete what it created
#   MODE list    ROOT        list the backups and their manifests
#
# A plan: "kestrix-plan 1", then "operator\tNAME", "action\tcommit", then one
# line per change: "put\tI\tREL\tSTAGED\tSIZE\tSHA256" or "del\tI\tREL", and
# "end\tN" (N changes). Paths REL are relative to ROOT.
# Output: "kestrix-placed-I\tKIND\tREL" for each change made (KIND replaced,
# created, deleted, unchanged), "kestrix-failed-I\tREL\tREASON" for each
# change refused, "kestrix-backup\tID" and, last, "kestrix-placed-all".
use strict;
use warnings;
use POSIX ();
use Fcntl qw(:DEFAULT :mode);
use File::Path qw(make_path remove_tree);
use File::Basename qw(dirname basename);
use IO::Handle;

# The connection may break while the files are put in place: go on to the
# end, so the backup and its manifest always describe what was done.
$SIG{HUP} = 'IGNORE';
$SIG{PIPE} = 'IGNORE';
$| = 1;
umask 022;

my $KEEP = 20;
my ($mode, $root) = (shift @ARGV, shift @ARGV);
die "kestrix-usage\n" unless defined $root && $root =~ m{^/};
$root =~ s{/+$}{};
my $backups = "$root/.kestrix-backup";
my $staging = "$root/.kestrix-staging";

sub say_line { print join("\t", @_), "\n"; }
sub err_text { my $e = "$!"; $e =~ s/[\t\n]/ /g; return $e; }
sub safe_rel {
    my ($rel) = @_;
    return 0 if !defined $rel || $rel eq '' || $rel =~ m{^/} || $rel =~ m{(^|/)\.\.?(/|$)} || $rel =~ m{//};
    return 0 if $rel =~ m{^\.kestrix-};
    return 0 if $rel =~ /[\x00-\x1f]/;
    return 1;
}

# sha256 of a file: Digest::SHA where perl has it, else sha256sum.
my $have_sha = eval { require Digest::SHA; 1 };
sub sha_of_files {
    my (@files) = @_;
    my %sum;
    return %sum unless @files;
    if ($have_sha) {
        for my $f (@files) {
            my $d = Digest::SHA->new(256);
            if (open(my $fh, '<:raw', $f)) { $d->addfile($fh); close $fh; $sum{$f} = $d->hexdigest; }
        }
        return %sum;
    }
    while (my @part = splice(@files, 0, 500)) {
        if (open(my $p, '-|', 'sha256sum', '--', @part)) {
            while (my $l = <$p>) {
                chomp $l;
                $sum{$2} = $1 if $l =~ /^([0-9a-f]{64}) [ *](.*)$/;
            }
            close $p;
        }
    }
    return %sum;
}

sub copy_file {
    my ($from, $to) = @_;
    sysopen(my $in, $from, O_RDONLY) or return 0;
    binmode $in;
    unlink $to;
    sysopen(my $out, $to, O_WRONLY | O_CREAT | O_EXCL, 0600) or return 0;
    binmode $out;
    my $buf;
    while (1) {
        my $n = sysread($in, $buf, 65536);
        return 0 unless defined $n;
        last if $n == 0;
        my $off = 0;
        while ($off < $n) {
            my $w = syswrite($out, $buf, $n - $off, $off);
            return 0 unless defined $w;
            $off += $w;
        }
    }
    $out->sync or return 0;
    close $out or return 0;
    close $in;
    return 1;
}

# Gives $file the owner and mode of $like (a stat list).
sub take_over {
    my ($file, @st) = @_;
    chown $st[4], $st[5], $file;
    chmod S_IMODE($st[2]), $file;
}

# Puts $from at $target in one rename, which a reader of $target sees as the
# old file or the new one, never a part. From another file system (or when
# $keep says the source must stay) the file is copied beside the target first.
sub place_file {
    my ($from, $target, $keep, @like) = @_;
    my $dir = dirname($target);
    if (!$keep) {
        # Owner and mode first: the file is never seen in place without them.
        take_over($from, @like) if @like;
        return 1 if rename($from, $target);
        return 0 if $! != POSIX::EXDEV;
    }
    my $tmp = "$dir/." . basename($target) . ".kxnew";
    my @src = stat $from;
    copy_file($from, $tmp) or do { my $e = $!; unlink $tmp; $! = $e; return 0; };
    take_over($tmp, @like ? @like : @src);
    rename($tmp, $target) or do { my $e = $!; unlink $tmp; $! = $e; return 0; };
    unlink $from unless $keep;
    return 1;
}

# Folders that do not exist yet, topmost first.
sub missing_dirs {
    my ($dir) = @_;
    my @miss;
    while ($dir ne $root && $dir ne '/' && !-d $dir) { unshift @miss, $dir; $dir = dirname($dir); }
    return @miss;
}

sub new_backup_id {
    my $id = POSIX::strftime('%Y%m%dT%H%M%SZ', gmtime);
    my $try = $id;
    for (my $n = 2; -e "$backups/$try"; $n++) { $try = "$id-$n"; }
    return $try;
}

# Oldest first: by time, then by the number a second backup of the same
# second carries.
sub backup_key { my ($t, $n) = $_[0] =~ /^(\d{8}T\d{6}Z)(?:-(\d+))?$/; return sprintf('%s-%09d', $t, $n // 1); }
sub list_backups {
    opendir(my $d, $backups) or return ();
    my @ids = grep { /^\d{8}T\d{6}Z(-\d+)?$/ && -d "$backups/$_" } readdir $d;
    closedir $d;
    return sort { backup_key($a) cmp backup_key($b) } @ids;
}

# Makes the changes of @ops (hashes: op put|del|restore, i, rel, staged, size,
# sha) with a backup of everything replaced or deleted.
sub apply {
    my ($info, @ops) = @_;
    my $ok = 1;
    # What did not arrive whole is never placed.
    my %sum = sha_of_files(map { $_->{staged} } grep { $_->{op} eq 'put' && defined $_->{sha} && $_->{sha} ne '' && -f $_->{staged} } @ops);
    for my $o (@ops) {
        next unless $o->{op} eq 'put';
        my @st = lstat $o->{staged};
        if (!@st || !S_ISREG($st[2])) { $o->{failed} = 'it did not arrive on the server'; next; }
        if ($st[7] != $o->{size} || (defined $o->{sha} && $o->{sha} ne '' && ($sum{$o->{staged}} // '') ne $o->{sha})) {
            $o->{failed} = 'it did not arrive whole on the server';
        }
    }
    # The arrived files are on disk before any of them replaces a file.
    if (grep { $_->{op} eq 'put' && !$_->{failed} } @ops) {
        system('sync', '-f', (map { $_->{staged} } grep { $_->{op} eq 'put' && !$_->{failed} } @ops)[0]) == 0
            or system('sync');
    }

    make_path($backups, { mode => 0700 });
    my $id = new_backup_id();
    my $bdir = "$backups/$id";
    mkdir $bdir, 0700 or do { say_line("kestrix-failed-all", "", "no backup folder $bdir: " . err_text()); return; };
    my @manifest = ("kestrix-backup 1", "time\t" . POSIX::strftime('%Y-%m-%dT%H:%M:%SZ', gmtime),
                    map { "$_\t$info->{$_}" } grep { defined $info->{$_} && $info->{$_} ne '' } qw(operator action of));
    my $done = 0;
    for my $o (@ops) {
        my ($i, $rel) = ($o->{i}, $o->{rel});
        if ($o->{failed}) { say_line("kestrix-failed-$i", $rel, $o->{failed}); next; }
        my $target = "$root/$rel";
        my @old = lstat $target;
        if (@old && S_ISDIR($old[2])) { say_line("kestrix-failed-$i", $rel, "it is a folder on the server"); next; }
        if (@old) {
            # The old file is kept before anything replaces or removes it.
            my $copy = "$bdir/files/$rel";
            make_path(dirname($copy), { mode => 0700 });
            if (!link($target, $copy) && !(copy_file($target, $copy) && (take_over($copy, @old) || 1))) {
                say_line("kestrix-failed-$i", $rel, "no backup of the old file could be made: " . err_text());
                unlink $copy;
                next;
            }
        }
        if ($o->{op} eq 'del') {
            if (!@old) { say_line("kestrix-placed-$i", 'unchanged', $rel); next; }
            if (!unlink $target) {
                say_line("kestrix-failed-$i", $rel, "it could not be deleted: " . err_text());
                unlink "$bdir/files/$rel";
                next;
            }
            push @manifest, "deleted\t$rel";
            say_line("kestrix-placed-$i", 'deleted', $rel);
            $done++;
            next;
        }
        my @dirs = missing_dirs(dirname($target));
        if (@dirs) {
            eval { make_path(dirname($target), { mode => 0755 }); 1 };
            if (!-d dirname($target)) {
                say_line("kestrix-failed-$i", $rel, "its folder could not be made: " . err_text());
                unlink "$bdir/files/$rel";
                next;
            }
            push @manifest, map { "createddir\t" . substr($_, length($root) + 1) } @dirs;
        }
        my $keep = $o->{op} eq 'restore';
        my @like = @old ? @old : ($keep ? lstat($o->{staged}) : ());
        if (!place_file($o->{staged}, $target, $keep, @like)) {
            say_line("kestrix-failed-$i", $rel, "it could not be put in place: " . err_text());
            unlink "$bdir/files/$rel";
            next;
        }
        push @manifest, (@old ? "replaced" : "created") . "\t$rel";
        say_line("kestrix-placed-$i", (@old ? 'replaced' : 'created'), $rel);
        $done++;
    }
    if (!$done) {
        remove_tree($bdir);
    } else {
        if (open(my $m, '>', "$bdir/manifest.part")) {
            print $m map { "$_\n" } @manifest;
            $m->flush; $m->sync; close $m;
            rename "$bdir/manifest.part", "$bdir/manifest";
        }
        say_line("kestrix-backup", $id);
        my @all = list_backups();
        remove_tree("$backups/$_") for @all[0 .. $#all - $KEEP];
    }
    return $done;
}

sub read_plan {
    my ($plan, $base) = @_;
    my (%info, @ops, $end);
    open(my $p, '<', $plan) or return;
    my $first = <$p>;
    return unless defined $first && $first =~ /^kestrix-plan 1$/;
    while (my $l = <$p>) {
        chomp $l;
        my @f = split /\t/, $l, -1;
        if ($f[0] eq 'end') { $end = $f[1]; last; }
        if ($f[0] eq 'put' && @f == 6) {
            my $staged = defined $base ? "$base/$f[3]" : $f[3];
            push @ops, { op => 'put', i => $f[1], rel => $f[2], staged => $staged, size => $f[4], sha => $f[5] };
        } elsif ($f[0] eq 'del' && @f == 3) {
            push @ops, { op => 'del', i => $f[1], rel => $f[2] };
        } elsif (@f == 2) {
            $info{$f[0]} = $f[1];
        }
    }
    close $p;
    return unless defined $end && $end == @ops;
    for my $o (@ops) {
        if (!safe_rel($o->{rel})) { $o->{failed} = 'its path is not inside the configuration folder'; }
    }
    return (\%info, @ops);
}

if ($mode eq 'place') {
    my ($info, @ops) = read_plan($ARGV[0]);
    if (!$info) { say_line('kestrix-plan-incomplete'); exit 0; }
    apply($info, @ops);
    unlink $ARGV[0];
    # The folder psftp sent into goes with the plan.
    my $sent = dirname($ARGV[0]);
    remove_tree($sent) if index($sent, "$staging/") == 0;
    say_line('kestrix-placed-all');
} elsif ($mode eq 'stream') {
    make_path($staging, { mode => 0700 });
    my $dir = "$staging/" . POSIX::strftime('%Y%m%dT%H%M%SZ', gmtime) . "-$$";
    # Leftovers of streams that broke off are removed.
    if (opendir(my $d, $staging)) {
        for (grep { !/^\./ } readdir $d) { remove_tree("$staging/$_") if -M "$staging/$_" > 1 / 24; }
        closedir $d;
    }
    # A stream that failed changed nothing: no reload for it (status 3).
    mkdir $dir, 0700 or do { say_line('kestrix-stream-failed', err_text()); exit 3; };
    my @unzip = (($ARGV[0] // '') eq 'gzip') ? ('-z') : ();
    my $rc = system('tar', 'x', @unzip, '-f', '-', '-C', $dir, '--no-same-owner', '--no-overwrite-dir');
    my ($info, @ops) = $rc == 0 ? read_plan("$dir/.kestrix-plan", $dir) : ();
    if (!$info) {
        say_line('kestrix-stream-failed', $rc == 0 ? 'the list of files did not arrive whole' : "tar ended with status " . ($rc >> 8));
        remove_tree($dir);
        exit 3;
    }
    for my $o (@ops) { $o->{failed} = 'its name is not usable' if $o->{op} eq 'put' && $o->{staged} =~ m{(^|/)\.\.(/|$)}; }
    say_line('kestrix-stream-arrived');
    my $done = apply($info, @ops);
    remove_tree($dir);
    say_line('kestrix-placed-all');
    # Status 0 only when something changed: the engine is then asked to reload.
    exit($done ? 0 : 3);
} elsif ($mode eq 'rollback') {
    my ($id, $operator) = @ARGV;
    my $bdir = "$backups/$id";
    if (!defined $id || $id !~ /^\d{8}T\d{6}Z(-\d+)?$/ || !open(my $m, '<', "$bdir/manifest")) {
        say_line('kestrix-no-backup', $id // '');
        exit 0;
    } else {
        my (@ops, @dirs, $i);
        $i = 0;
        <$m>;
        while (my $l = <$m>) {
            chomp $l;
            my ($kind, $rel) = split /\t/, $l, 2;
            next unless defined $rel && safe_rel($rel);
            if ($kind eq 'replaced' || $kind eq 'deleted') {
                push @ops, { op => 'restore', i => $i++, rel => $rel, staged => "$bdir/files/$rel" };
            } elsif ($kind eq 'created') {
                push @ops, { op => 'del', i => $i++, rel => $rel };
            } elsif ($kind eq 'createddir') {
                push @dirs, $rel;
            }
        }
        close $m;
        for my $o (@ops) {
            $o->{failed} = 'its copy is missing from the backup' if $o->{op} eq 'restore' && !-f $o->{staged};
        }
        apply({ operator => $operator, action => 'rollback', of => $id }, @ops);
        # Folders the commit made go again when they are empty.
        rmdir "$root/$_" for reverse @dirs;
        say_line('kestrix-placed-all');
    }
} elsif ($mode eq 'list') {
    for my $id (list_backups()) {
        open(my $m, '<', "$backups/$id/manifest") or next;
        <$m>;
        while (my $l = <$m>) { chomp $l; say_line('kestrix-backup-entry', $id, split(/\t/, $l, 2)); }
        close $m;
    }
    say_line('kestrix-placed-all');
} else {
    die "kestrix-usage\n";
}
)PERL";

// Wraps text in single quotes, inside which a POSIX shell treats nothing as special. Each quote in
// the text becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
QString shellQuote(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}

// The server configuration folder: serverPath adds it, relative strips it, and the helper receives
// it as ROOT.
QString root() { return QString::fromLatin1(Store::ServerConfDir); } // ends with "/"

QString serverPath(const QString& rel) { return root() + rel; }

// Gives the path relative to the root, as a plan needs it. An absolute path outside the root comes
// back unchanged, still starting with a slash, and the helper's safe_rel refuses it.
QString relative(const QString& path)
{
    return path.startsWith(root()) ? path.mid(root().size()) : path;
}

} // namespace

namespace ServerBackup {

// These are the same folders the helper derives from ROOT as $backups and $staging, here written
// with a trailing slash.
QString Folder() { return root() + QStringLiteral(".kestrix-backup/"); }
QString StagingFolder() { return root() + QStringLiteral(".kestrix-staging/"); }

// Returns the full helper text, comment lines included; Command strips those lines before sending.
QString ProgramText() { return QString::fromUtf8(Program); }

// Builds one shell command: perl -e with the helper text as a single quoted argument, then the
// mode, the quoted root and each quoted argument. The helper reads them from @ARGV in that order.
// The mode is inserted without quoting.
QString Command(const QString& mode, const QStringList& args)
{
    // Comment lines stay here: the command line is shorter without them.
    QStringList lines;
    // Lines are tested after trimming, so indented comment lines and blank lines are dropped,
    // while kept lines stay exactly as written.
    for (const QString& l : ProgramText().split(u'\n')) {
        const QString t = l.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        lines << l;
    }
    QString c = QStringLiteral("perl -e ") + shellQuote(lines.join(u'\n')) + u' ' + mode + u' '
                + shellQuote(root());
    for (const QString& a : args) c += u' ' + shellQuote(a);
    return c;
}

// Writes the plan read_plan expects: the version line, operator and action lines, one del or put
// line per item, then an end line. read_plan compares the end count with the number of change
// lines it parsed and refuses the whole plan on a mismatch. An item with an empty Sha256Hex gets
// an empty last field, and the helper then checks only its size.
QByteArray Plan(const QString& operatorName, const std::vector<TPlanItem>& items)
{
    // Turns control characters in the operator name into spaces, so a tab or newline in it cannot
    // split the plan into extra fields or lines.
    auto clean = [](QString s) {
        for (QChar& c : s)
            if (c.unicode() < 0x20) c = u' ';
        return s;
    };
    QByteArray p = "kestrix-plan 1\n";
    p += "operator\t" + clean(operatorName).toUtf8() + "\naction\tcommit\n";
    for (const TPlanItem& i : items) {
        if (i.Delete)
            p += "del\t" + QByteArray::number(i.Index) + '\t' + relative(i.Path).toUtf8() + '\n';
        else
            p += "put\t" + QByteArray::number(i.Index) + '\t' + relative(i.Path).toUtf8() + '\t' + i.Staged.toUtf8()
                 + '\t' + QByteArray::number(i.Size) + '\t' + i.Sha256Hex + '\n';
    }
    // With three items this writes end\t3. A plan cut off before this line has no end count, and
    // the helper answers kestrix-plan-incomplete.
    p += "end\t" + QByteArray::number(qsizetype(items.size())) + '\n';
    return p;
}

QByteArray Gzip(const QByteArray& data, int level)
{
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header,
    // the deflate data and an Adler-32. gzip wants the same deflate data
    // between its own header and a CRC-32 with the length.
    const QByteArray z = qCompress(data, level);
    // Builds, on the first call, the byte-at-a-time lookup table for the CRC-32 in the gzip
    // trailer; later calls reuse it.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The CRC runs over the uncompressed data, starting at all ones and inverted at the end, as
    // the gzip CRC-32 requires.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    // Writes little-endian, as gzip stores both trailer fields: 0x12345678 becomes the bytes 78 56
    // 34 12.
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10); // deflate, no name or time, Unix
    out.reserve(z.size() + 20);
    // Suppose qCompress returned 30 bytes. Bytes 0–3 are the length, 4–5 the zlib header, 6–25 the
    // deflate data and 26–29 the Adler-32. sliced(6, 20) keeps only the deflate data, which goes
    // between the 10 header bytes and the 8 trailer bytes.
    out += QByteArrayView(z).sliced(6, z.size() - 10);
    out += le32(crc);
    // The size field holds the length modulo 2^32, which the quint32 cast gives.
    out += le32(quint32(data.size()));
    return out;
}

// Appends one member: a 512-byte ustar header, the data, and zero padding up to the next 512-byte
// boundary. Each member is a regular file with mode 0644, owner and group 0 and the current time.
// The helper's tar runs with --no-same-owner in any case.
void TTarWriter::Add(const QString& name, const QByteArray& data)
{
    QByteArray h(512, '\0');
    // Copies at most len bytes of v to offset at, so a name longer than 100 bytes is cut. The rest
    // of the field stays NUL from the zero-filled header.
    auto field = [&h](int at, int len, const QByteArray& v) {
        for (int i = 0; i < len && i < v.size(); ++i) h[at + i] = v[i];
    };
    // Produces octal text padded with leading zeros: a 1000-byte size becomes 00000001750 in 11
    // digits. The field's last byte stays NUL.
    auto octal = [](qint64 v, int digits) { return QByteArray::number(v, 8).rightJustified(digits, '0'); };
    field(0, 100, name.toUtf8());
    field(100, 8, octal(0644, 7));
    field(108, 8, octal(0, 7));
    field(116, 8, octal(0, 7));
    field(124, 12, octal(data.size(), 11));
    field(136, 12, octal(QDateTime::currentSecsSinceEpoch(), 11));
    // The checksum is summed with its own field filled with eight spaces, as ustar defines it.
    field(148, 8, QByteArray(8, ' '));
    // Sets type flag '0', a regular file.
    h[156] = '0';
    field(257, 6, QByteArray("ustar\0", 6));
    field(263, 2, "00");
    // The checksum is the unsigned sum of all 512 header bytes. It is written as six octal digits,
    // a NUL and a space.
    unsigned sum = 0;
    for (char c : h) sum += static_cast<unsigned char>(c);
    field(148, 8, octal(sum, 6) + QByteArray("\0 ", 2));
    m_bytes += h;
    m_bytes += data;
    // Pads the data to whole blocks: 1000 bytes get 24 zeros, 1024 bytes get none.
    const qsizetype pad = (512 - data.size() % 512) % 512;
    m_bytes += QByteArray(pad, '\0');
}

QByteArray TTarWriter::Finish()
{
    // Two zero blocks mark the end of the archive. The bytes are handed over by move, so Finish
    // belongs after the last Add.
    m_bytes += QByteArray(1024, '\0');
    return std::move(m_bytes);
}

// Reads the output line by line; each recognized word sets its field and unrecognized lines are
// skipped. A later line of the same kind overwrites an earlier one, except backup entries, which
// accumulate per backup id.
TReport ReadReport(const QStringList& output)
{
    TReport r;
    std::map<QString, TServerBackup> backups;
    std::vector<QString> order;
    for (const QString& line : output) {
        // The server's login shell may print before the helper does.
        const qsizetype at = line.indexOf(QLatin1String("kestrix-"));
        if (at < 0) continue;
        // split always yields at least one element, so f[0] is valid. f.value supplies a default
        // where a field may be missing.
        const QStringList f = line.mid(at).split(u'\t');
        const QString& w = f[0];
        if (w == QLatin1String("kestrix-placed-all")) r.All = true;
        else if (w == QLatin1String("kestrix-stream-arrived")) r.Arrived = true;
        else if (w == QLatin1String("kestrix-stream-failed")) r.StreamProblem = f.value(1, QStringLiteral("unknown"));
        else if (w == QLatin1String("kestrix-tools-missing")) r.ToolsMissing = true;
        else if (w == QLatin1String("kestrix-has-perl")) r.HasPerl = true;
        else if (w == QLatin1String("kestrix-no-gzip")) r.NoGzip = true;
        else if (w == QLatin1String("kestrix-plan-incomplete")) r.PlanIncomplete = true;
        else if (w == QLatin1String("kestrix-no-backup")) r.NoSuchBackup = true;
        else if (w == QLatin1String("kestrix-failed-all")) r.FailedAll = f.value(2);
        else if (w == QLatin1String("kestrix-backup") && f.size() >= 2) r.Backup = f[1];
        else if (w.startsWith(QLatin1String("kestrix-placed-")) && f.size() >= 3) {
            // kestrix-placed- and kestrix-failed- are both 15 characters, so mid(15) is the change
            // index: kestrix-placed-7 gives 7. A placed line carries the kind, then the path; a
            // failed line carries the path, then the reason.
            bool ok = false;
            const int i = w.mid(15).toInt(&ok);
            if (ok) r.Placed[i] = {f[1], serverPath(f[2])};
        } else if (w.startsWith(QLatin1String("kestrix-failed-")) && f.size() >= 3) {
            bool ok = false;
            const int i = w.mid(15).toInt(&ok);
            if (ok) r.Failed[i] = {serverPath(f[1]), f[2]};
        } else if (w == QLatin1String("kestrix-backup-entry") && f.size() >= 4) {
            // order records each backup id the first time it appears, so the result keeps the
            // helper's oldest-first listing while the map gathers each id's lines.
            if (!backups.count(f[1])) order.push_back(f[1]);
            TServerBackup& b = backups[f[1]];
            b.Id = f[1];
            // Keeps only the keys listed here; createddir lines and any other keys are ignored.
            if (f[2] == QLatin1String("time")) b.Time = f[3];
            else if (f[2] == QLatin1String("operator")) b.Operator = f[3];
            else if (f[2] == QLatin1String("action")) b.Action = f[3];
            else if (f[2] == QLatin1String("of")) b.Of = f[3];
            else if (f[2] == QLatin1String("replaced") || f[2] == QLatin1String("created") || f[2] == QLatin1String("deleted"))
                b.Changes.push_back({f[2], serverPath(f[3])});
        }
    }
    // Copies the backups out in the order their ids first appeared.
    for (const QString& id : order) r.Backups.push_back(backups[id]);
    return r;
}

} // namespace ServerBackup
