// The command line of the simulated AutoCAD: typed text (SendCommand, DDE execute) split into
// words and AutoLISP expressions, each run when a blank or line break ends it, with a small
// AutoLISP evaluator for what the program and its AutoCAD-side application send.
#include "platform/acadsim/simstate.h"
#include "platform/vfs/vfs.h"

namespace orbi::acadsim {

namespace {

// One type serves both as parsed source and as result. Only the field that belongs to the type
// holds meaning, and a default-built Value is nil, which the code below uses freely as its empty
// answer.
struct Value {
    enum class Type { Nil, True, Int, Real, Str, Sym, List };
    Type type = Type::Nil;
    qint64 i = 0;
    double r = 0;
    QString s; // Str: the text; Sym: the name in capitals
    QList<Value> list;

    static Value str(const QString& t) { Value v; v.type = Type::Str; v.s = t; return v; }
    static Value integer(qint64 n) { Value v; v.type = Type::Int; v.i = n; return v; }
    static Value real(double d) { Value v; v.type = Type::Real; v.r = d; return v; }
    // AutoLISP has no separate false, so false becomes nil here.
    static Value truth(bool b) { Value v; v.type = b ? Type::True : Type::Nil; return v; }
    // An empty list counts as nil too, so (if () 1 2) takes the else branch and gives 2.
    bool isNil() const { return type == Type::Nil || (type == Type::List && list.isEmpty()); }
};

// Thrown by the reader and the evaluator with the finished "; error: ..." text, and caught in
// evaluate(), which puts the message into the journal instead of a result.
struct LispError {
    QString message;
};

// Writes a value the way it would be typed, for the journal and for error messages. Lists recurse,
// and reals get six decimals, so 2.5 prints as 2.500000.
QString print(const Value& v)
{
    switch (v.type) {
    case Value::Type::Nil: return QStringLiteral("nil");
    case Value::Type::True: return QStringLiteral("T");
    case Value::Type::Int: return QString::number(v.i);
    case Value::Type::Real: return QString::number(v.r, 'f', 6);
    case Value::Type::Str: {
        QString out = v.s;
        // Backslashes must be doubled before the quotes are escaped; the other way round, the
        // backslash added for a quote would be doubled as well. The text a"b becomes "a\"b".
        out.replace(QChar('\\'), QStringLiteral("\\\\")).replace(QChar('"'), QStringLiteral("\\\""));
        return QChar('"') + out + QChar('"');
    }
    case Value::Type::Sym: return v.s;
    case Value::Type::List: {
        QStringList parts;
        for (const Value& e : v.list)
            parts << print(e);
        return QChar('(') + parts.join(QChar(' ')) + QChar(')');
    }
    }
    return {};
}

// Nil becomes an invalid QVariant, which SETVAR uses to recognise a value it must refuse. A symbol
// turns into plain text, so it can't be told from a string afterwards.
QVariant toVariant(const Value& v)
{
    switch (v.type) {
    case Value::Type::Int: return v.i;
    case Value::Type::Real: return v.r;
    case Value::Type::Str: return v.s;
    case Value::Type::True: return true;
    case Value::Type::Sym: return v.s;
    case Value::Type::List: {
        QVariantList l;
        for (const Value& e : v.list)
            l << toVariant(e);
        return l;
    }
    case Value::Type::Nil: break;
    }
    return {};
}

// The way back from stored globals and system variables. Whatever type is not listed gives nil,
// and so does the invalid variant of a name that was never set.
Value fromVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return Value::str(v.toString());
    case QMetaType::Double:
    case QMetaType::Float: return Value::real(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short: return Value::integer(v.toLongLong());
    case QMetaType::Bool: return Value::truth(v.toBool());
    default: return Value();
    }
}

// Shared by the reader and the command line, so both agree on what ends a word.
bool isBlank(QChar c) { return c == QChar(' ') || c == QChar('\n') || c == QChar('\r') || c == QChar('\t'); }

// ---- reader --------------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(const QString& text) : t_(text) {}

    // Reads one expression from p_ on and leaves p_ just behind it. Lists call it again for each
    // element; text after the expression is not looked at.
    Value read()
    {
        skip();
        if (p_ >= t_.size())
            throw LispError{QStringLiteral("; error: malformed list on input")};
        const QChar c = t_.at(p_);
        if (c == QChar('(')) {
            ++p_;
            Value list;
            list.type = Value::Type::List;
            for (;;) {
                // Blanks and comments must go before the test for the closing parenthesis, or "(a
                // )" would try to read an element at the blank and run into the parenthesis as an
                // extra one.
                skip();
                if (p_ >= t_.size())
                    throw LispError{QStringLiteral("; error: malformed list on input")};
                if (t_.at(p_) == QChar(')')) {
                    ++p_;
                    return list;
                }
                list.list.append(read());
            }
        }
        if (c == QChar(')'))
            throw LispError{QStringLiteral("; error: extra right paren on input")};
        // 'x is turned into the list (QUOTE x), so the evaluator needs to know only the long form.
        if (c == QChar('\'')) {
            ++p_;
            Value quote;
            quote.type = Value::Type::List;
            Value sym;
            sym.type = Value::Type::Sym;
            sym.s = QStringLiteral("QUOTE");
            quote.list << sym << read();
            return quote;
        }
        if (c == QChar('"'))
            return readString();
        return readAtom();
    }

private:
    void skip()
    {
        while (p_ < t_.size()) {
            if (isBlank(t_.at(p_))) {
                ++p_;
            } else if (t_.at(p_) == QChar(';')) {
                // Stops on the line break itself, which the next round of the outer loop skips as
                // a blank.
                while (p_ < t_.size() && t_.at(p_) != QChar('\n'))
                    ++p_;
            } else {
                break;
            }
        }
    }

    // Expects p_ on the opening quote and leaves it behind the closing one. A semicolon in here is
    // ordinary text, because skip() does not run inside a string. Text that ends too early, even
    // right after a backslash, reaches the throw at the end.
    Value readString()
    {
        ++p_; // the opening quote
        QString out;
        while (p_ < t_.size()) {
            const QChar c = t_.at(p_++);
            if (c == QChar('"'))
                return Value::str(out);
            if (c != QChar('\\')) {
                out.append(c);
                continue;
            }
            if (p_ >= t_.size())
                break;
            const QChar e = t_.at(p_++);
            switch (e.unicode()) {
            case 'n': out.append(QChar('\n')); break;
            case 'r': out.append(QChar('\r')); break;
            case 't': out.append(QChar('\t')); break;
            case 'e': out.append(QChar(27)); break;
            default:
                if (e >= QChar('0') && e <= QChar('7')) {
                    int code = e.unicode() - '0';
                    // Takes at most two more octal digits after the first, so \101 gives
                    // (1*8+0)*8+1 = 65, the letter A, and a fourth digit is text again.
                    for (int k = 0; k < 2 && p_ < t_.size() && t_.at(p_) >= QChar('0') && t_.at(p_) <= QChar('7'); ++k)
                        code = code * 8 + (t_.at(p_++).unicode() - '0');
                    out.append(QChar(code));
                } else {
                    out.append(e); // \\ and \" and anything else stand for themselves
                }
            }
        }
        throw LispError{QStringLiteral("; error: malformed string on input")};
    }

    // read() has already dealt with blanks, parentheses and quotes, so at least one character is
    // taken here and the list loop always moves on.
    Value readAtom()
    {
        const int start = p_;
        while (p_ < t_.size() && !isBlank(t_.at(p_)) && t_.at(p_) != QChar('(') && t_.at(p_) != QChar(')') &&
               t_.at(p_) != QChar('"'))
            ++p_;
        const QString atom = t_.mid(start, p_ - start);
        bool ok = false;
        const qint64 n = atom.toLongLong(&ok);
        if (ok)
            return Value::integer(n);
        const double d = atom.toDouble(&ok);
        if (ok)
            return Value::real(d);
        // Names are compared in capitals from here on, in the evaluator and as keys of the
        // globals, which makes the language blind to case.
        const QString name = atom.toUpper();
        if (name == QLatin1String("NIL"))
            return Value();
        if (name == QLatin1String("T"))
            return Value::truth(true);
        Value sym;
        sym.type = Value::Type::Sym;
        sym.s = name;
        return sym;
    }

    // Only a reference: the text must outlive the reader.
    const QString& t_;
    int p_ = 0;
};

// ---- evaluator -------------------------------------------------------------------------------------

class Evaluator {
public:
    explicit Evaluator(AcadSim& sim) : sim_(sim) {}

    // The function calls in the order they were started. Arguments are evaluated first, so in
    // (setvar "USERS1" (strcat "a" "b")) the strcat stands before the setvar.
    QList<JournalEntry> calls;

    // Symbols give their global value, other atoms and the empty list give themselves, and any
    // other list is a call. QUOTE, SETQ, PROGN and IF are handled before the arguments are
    // evaluated, because they decide themselves what is evaluated; they don't reach apply() and so
    // leave no call in the journal.
    Value eval(const Value& v)
    {
        // The globals live in the simulator's state, not in the evaluator, so a value set by one
        // expression is still there for the next.
        if (v.type == Value::Type::Sym)
            return fromVariant(sim_.state().lispGlobals.value(v.s));
        if (v.type != Value::Type::List || v.list.isEmpty())
            return v;
        const Value& head = v.list.first();
        if (head.type != Value::Type::Sym)
            throw LispError{QStringLiteral("; error: bad function: %1").arg(print(head))};
        const QString name = head.s;
        if (name == QLatin1String("QUOTE"))
            return v.list.value(1);
        if (name == QLatin1String("SETQ")) {
            Value last;
            // Works pair by pair, each value stored before the next is evaluated: (setq a 2 b a)
            // sets b to 2 as well. A last name without a value is left alone.
            for (int k = 1; k + 1 < v.list.size(); k += 2) {
                last = eval(v.list.at(k + 1));
                sim_.state().lispGlobals.insert(v.list.at(k).s, toVariant(last));
            }
            return last;
        }
        if (name == QLatin1String("PROGN")) {
            Value last;
            for (int k = 1; k < v.list.size(); ++k)
                last = eval(v.list.at(k));
            return last;
        }
        if (name == QLatin1String("IF")) {
            // Only the chosen branch is evaluated, so calls in the other one have no effect.
            // Missing parts count as nil.
            if (!eval(v.list.value(1)).isNil())
                return eval(v.list.value(2));
            return v.list.size() > 3 ? eval(v.list.at(3)) : Value();
        }
        QList<Value> args;
        for (int k = 1; k < v.list.size(); ++k)
            args.append(eval(v.list.at(k)));
        return apply(name, args);
    }

private:

    // Fetches a string argument without converting anything: a number, nil or a missing argument
    // is an error, which ends the whole expression.
    QString text(const QList<Value>& args, int i, const QString& fn) const
    {
        if (i >= args.size() || args.at(i).type != Value::Type::Str)
            throw LispError{QStringLiteral("; error: bad argument type: stringp %1").arg(i < args.size() ? print(args.at(i)) : QStringLiteral("nil"))};
        (void)fn;
        return args.at(i).s;
    }

    // Goes by the names that LOAD and VL-LOAD-ALL have collected. The file names may carry a
    // folder in front, so their ending is compared; the bare word start must match as a whole.
    bool productLoaded() const
    {
        for (const QString& app : sim_.state().lispApps) {
            const QString a = app.toLower();
            if (a.endsWith(QLatin1String("tessaron.vlx")) || a == QLatin1String("start") || a.endsWith(QLatin1String("start.lsp")))
                return true;
        }
        return false;
    }

    // Notes the call before running it, so that a failing one is in the journal too. The text is
    // rebuilt from the evaluated arguments and thus shows the values passed, not the variable
    // names in the source.
    Value apply(const QString& name, const QList<Value>& args)
    {
        JournalEntry e;
        e.kind = JournalEntry::Kind::LispCall;
        e.object = QStringLiteral("LISP");
        e.member = name;
        for (const Value& a : args)
            e.args << toVariant(a);
        e.text = QChar('(') + name.toLower();
        for (const Value& a : args)
            e.text += QChar(' ') + print(a);
        e.text += QChar(')');
        calls.append(e);
        try {
            return call(name, args);
        } catch (const LispError& err) {
            // The last entry is still this call's own, since call() gets finished arguments and
            // evaluates nothing further. If a function ever runs eval(), this must remember its
            // index instead.
            calls.last().error = err.message;
            throw;
        }
    }

    Value call(const QString& name, const QList<Value>& args)
    {
        AcadSim::State& s = sim_.state();
        if (name == QLatin1String("SETVAR")) {
            const QString var = text(args, 0, name);
            const Value value = args.value(1);
            const QVariant v = toVariant(value);
            // T has to be caught here: as a variant it is a bool, which setVariable would accept
            // as the number 1 for a numeric variable.
            if (!v.isValid() || value.type == Value::Type::True || value.type == Value::Type::List)
                throw LispError{QStringLiteral("; error: AutoCAD variable setting rejected: \"%1\" %2").arg(var, print(value))};
            try {
                setVariable(sim_, var, v, QStringLiteral("setvar"));
            } catch (const automation::Error&) {
                // evaluate() catches LispError only, so an automation error must be turned into
                // one before it leaves.
                throw LispError{QStringLiteral("; error: AutoCAD variable setting rejected: \"%1\" %2").arg(var, print(value))};
            }
            return value;
        }
        if (name == QLatin1String("GETVAR")) {
            try {
                return fromVariant(getVariable(sim_, text(args, 0, name), QStringLiteral("getvar")));
            } catch (const automation::Error&) {
                // An unknown variable gives nil rather than an error. A name that isn't a string
                // still fails, because text() throws a LispError, which passes this catch.
                return Value();
            }
        }
        if (name == QLatin1String("MAP_VERSION"))
            return Value::str(sim_.options().mapVersion);
        if (name == QLatin1String("MENUGROUP")) {
            const QString group = text(args, 0, name);
            for (const QString& g : sim_.options().menuGroups)
                if (g.compare(group, Qt::CaseInsensitive) == 0)
                    return Value::str(g);
            return Value();
        }
        if (name == QLatin1String("VL-LOAD-ALL") || name == QLatin1String("LOAD")) {
            // The file is neither looked for nor read. Its name is noted once, regardless of case,
            // and that is what makes the product's functions available through productLoaded().
            const QString file = text(args, 0, name);
            if (!s.lispApps.contains(file, Qt::CaseInsensitive))
                s.lispApps.append(file);
            sim_.changed();
            return Value();
        }
        if (name == QLatin1String("VL-LOAD-COM"))
            return Value();
        if (name == QLatin1String("ARXLOAD")) {
            // The folder is dropped and a missing ending added, here and in ARXUNLOAD alike, so
            // that both arrive at the same key: C:\X\tool is kept as tool.arx. The answer is the
            // name as it was given.
            QString arx = vfs::fileNameOf(text(args, 0, name));
            if (!arx.contains(QChar('.')))
                arx += QStringLiteral(".arx");
            if (!s.arx.contains(arx, Qt::CaseInsensitive))
                s.arx.append(arx);
            sim_.changed();
            return Value::str(text(args, 0, name));
        }
        if (name == QLatin1String("ARXUNLOAD")) {
            QString arx = vfs::fileNameOf(text(args, 0, name));
            if (!arx.contains(QChar('.')))
                arx += QStringLiteral(".arx");
            for (int k = 0; k < s.arx.size(); ++k) {
                if (s.arx[k].compare(arx, Qt::CaseInsensitive) == 0) {
                    s.arx.removeAt(k);
                    sim_.changed();
                    return Value::str(text(args, 0, name));
                }
            }
            // Unloading something that isn't loaded is an error, whereas loading something twice
            // passes quietly.
            throw LispError{QStringLiteral("; error: ARX application not loaded: %1").arg(arx)};
        }
        // Nothing is drawn or run; the trace is the journal entry that apply() has made.
        if (name == QLatin1String("COMMAND") || name == QLatin1String("VL-CMDF"))
            return Value();
        if (name == QLatin1String("PRINC") || name == QLatin1String("PRIN1") || name == QLatin1String("PRINT"))
            return args.value(0);
        if (name == QLatin1String("STRCAT")) {
            QString out;
            for (int k = 0; k < args.size(); ++k)
                out += text(args, k, name);
            return Value::str(out);
        }
        if (name == QLatin1String("STRCASE")) {
            const QString t = text(args, 0, name);
            return Value::str(args.size() > 1 && !args.at(1).isNil() ? t.toLower() : t.toUpper());
        }
        // The functions of the product's AutoCAD-side application, once it is loaded.
        static const QStringList product = {QStringLiteral("C:MENUINIT"), QStringLiteral("F:STANDARD"),
                                            QStringLiteral("C:OBJZEIG"), QStringLiteral("C:OBZEIG"),
                                            QStringLiteral("OP_MAPATTACH"), QStringLiteral("S::STARTUP")};
        // These do no work and just answer T. Before the application is loaded they end in the
        // error below, like any unknown name.
        if (product.contains(name) && productLoaded())
            return Value::truth(true);
        throw LispError{QStringLiteral("; error: no function definition: %1").arg(name)};
    }

    AcadSim& sim_;
};

// Runs the first expression in the source and writes the journal. An error stops the expression,
// but what it changed before that stays changed.
void evaluate(AcadSim& sim, const QString& source)
{
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Lisp;
    entry.object = QStringLiteral("LISP");
    entry.text = source;
    Evaluator ev(sim);
    try {
        Reader reader(source);
        entry.result = print(ev.eval(reader.read()));
    } catch (const LispError& e) {
        entry.error = e.message;
    }
    // The expression goes into the journal ahead of its calls, although they ran first; that is
    // why the evaluator collects them instead of recording them itself.
    sim.record(entry);
    for (const JournalEntry& call : std::as_const(ev.calls))
        sim.record(call);
}

// Where the expression that starts at `start` ends (one past its closing parenthesis), or -1.
int expressionEnd(const QString& t, int start)
{
    // For "(a (b)) x" the depth goes 1, 2, 1, 0 and the answer is 7. Parentheses inside strings
    // don't count.
    int depth = 0;
    bool inString = false;
    for (int k = start; k < t.size(); ++k) {
        const QChar c = t.at(k);
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == QChar('\\'))
                ++k;
            else if (c == QChar('"'))
                inString = false;
            continue;
        }
        if (c == QChar('"'))
            inString = true;
        else if (c == QChar('('))
            ++depth;
        else if (c == QChar(')') && --depth == 0)
            return k + 1;
    }
    return -1;
}

} // namespace

// Text may arrive in pieces. What is unfinished at the end waits in s.pending and is put in front
// of the next piece, so "(getvar " followed by "\"SDI\")" and a line break runs as one expression.
void runCommandLine(AcadSim& sim, const QString& text)
{
    AcadSim::State& s = sim.state();
    const QString line = s.pending + text;
    // Must be emptied here, or a line that is used up completely would leave the old remainder to
    // run again with the next text.
    s.pending.clear();
    int i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line.at(i)))
            ++i;
        if (i >= line.size())
            break;
        if (line.at(i) == QChar('(')) {
            const int end = expressionEnd(line, i);
            // an expression runs once it is complete and something follows it
            if (end < 0 || end >= line.size()) {
                // Kept from its opening parenthesis on, so the next call scans the whole
                // expression afresh. "(f)" alone waits here, "(f) " runs.
                s.pending = line.mid(i);
                break;
            }
            evaluate(sim, line.mid(i, end - i));
            // The character behind needn't be a blank: in "(a)(b) " the second expression follows
            // at once.
            i = end;
            continue;
        }
        int end = i;
        while (end < line.size() && !isBlank(line.at(end)))
            ++end;
        if (end >= line.size()) { // a word waits for its Enter
            s.pending = line.mid(i);
            break;
        }
        // A plain word is only noted as input; no AutoCAD command is started for it.
        JournalEntry e;
        e.kind = JournalEntry::Kind::Input;
        e.object = QStringLiteral("Command line");
        e.text = line.mid(i, end - i);
        sim.record(e);
        i = end;
    }
    sim.changed();
}

} // namespace orbi::acadsim
