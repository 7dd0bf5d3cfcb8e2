#!/usr/bin/env python3
"""Writes the three schema files (SQLite, MariaDB, SQL Server) from one list of tables.

Columns are listed in their physical order: statements that read SELECT * rely on it.
Run: python3 db/tables.py  (from the project root or from db/)
"""
import os

# (name, type, size, key) ; type: int | text | memo | blob ; key=True marks the primary key
T = 'text'; I = 'int'; M = 'memo'; B = 'blob'

PARM = [
    ('Company', T, 100), ('RegDate', T, 20), ('VaskAdmin', T, 50), ('Ext', T, 20), ('Hdr1', T, 100), ('Hdr2', T, 100),
    ('PrSecLvl', T, 10), ('AutoRev', T, 5), ('TrackAmend', T, 5), ('ShowRead', T, 5), ('PrintCover', T, 5),
    ('DBVer', I), ('LogonFlow', T, 5), ('LogFlowKey', T, 50), ('AutoSave', T, 5), ('ASinterval', I), ('WantCol', T, 5),
    ('ChgCol', I), ('AutoClean', T, 5), ('MailHost', T, 100), ('VAimage', T, 100), ('DASNum', I), ('LeftMargin', I),
    ('RightMargin', I), ('TopMargin', I), ('BottomMargin', I), ('Shelf', T, 5), ('ShelfNum', I), ('ShelfAutoMan', T, 5),
    ('ChgCol2', I), ('WantArch', T, 5), ('EmailSecLvl', I), ('MailPort', I), ('ReturnEmail', T, 100), ('TimeOn', T, 5),
    ('TimeProc', I), ('AutoLogon', T, 5), ('AutoRevGAF', T, 5), ('AutoRevImage', T, 5), ('ChgCol3', I),
    ('HeadRem', T, 5), ('Freq', T, 5), ('ShelfMonth', I), ('SysCurrency', T, 10), ('SEQ_BATCH1', I), ('SEQ_BATCH2', I),
    ('SEQ_BATCH3', I), ('SEQ_BATCH4', I), ('Notify', T, 100), ('SpecDir', T, 250), ('ColBlue', I), ('ColRed', I),
    ('ColOrange', I), ('ColGreen', I), ('BatchID', I), ('CertificateNumber', I), ('OICADD', T, 5), ('UseEmail', T, 5),
    ('ViewAddendum', T, 5), ('PrevCorr', T, 100), ('StatzSecurityBox', T, 5), ('StatzShowCheckSum', T, 5),
    ('TrainNotifyPeriod', I), ('AuditRecords', I), ('Shelvane_DIV', T, 100), ('Shelvane_Image', T, 250),
    ('RUNSHELVANE', T, 5), ('PRINT_TITLE', T, 5), ('PRINT_REVNO', T, 5), ('PRINT_HDR1', T, 5), ('PRINT_HDR2', T, 5),
    ('PRINT_EFFDATE', T, 5), ('PRINT_REVDATE', T, 5), ('PRINT_PREPBY', T, 5), ('PRINT_APPBY', T, 5),
    ('PRINT_FULLKEY', T, 5), ('ShelvaneColDistance', I), ('ShelvanePlacement', T, 20), ('ShelvaneHeight', I),
    ('ShelvaneItemSize', I), ('ShelvaneColHeightDistance', I), ('ShelvaneItemBold', T, 5),
    ('ShelvaneItemItalic', T, 5), ('ShelvaneItemUnderline', T, 5), ('ShelvaneItemStrike', T, 5),
    ('ActivateUserPublic', T, 5), ('ActivateUserPrivate', T, 5), ('ActivateProject', T, 5),
    ('prn_RightMargin', T, 10), ('prn_LeftMargin', T, 10), ('prn_BottomMargin', T, 10), ('prn_TopMargin', T, 10),
    ('prn_HeaderDistance', T, 10), ('prn_FooterDistance', T, 10), ('prn_Orientation', T, 5), ('prn_PaperSize', T, 20),
    ('DASStopSameDay', T, 5), ('ShvIndexColDistance', I), ('ShvIndexPlacement', T, 20), ('ShvIndexHeight', I),
    ('ShvIndexItemSize', I), ('ShvIndexColHeightDistance', I), ('ShvIndexItemBold', T, 5),
    ('ShvIndexItemItalic', T, 5), ('ShvIndexItemUnderline', T, 5), ('ShvIndexItemStrike', T, 5),
    ('prn_RightMarginLAND', T, 10), ('prn_LeftMarginLAND', T, 10), ('prn_BottomMarginLAND', T, 10),
    ('prn_TopMarginLAND', T, 10), ('prn_HeaderDistanceLAND', T, 10), ('prn_FooterDistanceLAND', T, 10),
    ('ProjectFlowBMP', T, 250), ('CompanyLogo', T, 250), ('PRINT_LOGO', T, 5), ('ShelfLifeDivDep', T, 5),
    ('AllowMacroPrint', T, 5), ('DasLvl', I), ('PromptPrint', T, 5), ('SysInfoForUsers', T, 5), ('GAFMinutes', I),
    ('GRIDCOLORSCHEME', I), ('GAF800x600', I), ('GAFRES', T, 5), ('CFGNumber', I), ('CCRecruitNoOfCompanies', I),
    ('SaveNewShelfLife', T, 5), ('ShowGAFHints', T, 5), ('ShowTDPartsOnReport', T, 5), ('AdjustGAFResolution', T, 5),
    ('SenderEmail', T, 100), ('SMTPPassword', T, 100), ('TDAPPNAME', T, 100), ('TRNAPPNAME', T, 100),
    ('TDVIEWALL', T, 5), ('LOGOSIZE', T, 20), ('repCondensed', T, 5), ('forceHomePage', T, 5),
    ('PRINT_DATEPRINTED', T, 5), ('SecureMailOnly', T, 5), ('MailSSL', T, 5), ('DasRejectToDraft', T, 5),
    ('SynonymnPrevAction', T, 100), ('SynonymnPrevActionTaken', T, 100), ('UseVEmailService', T, 5),
]

TABLES = [
    ('V_USER_V4', [('TheUserid', T, 20, True), ('ThePassword', T, 20), ('UserREGION', T, 20), ('UserSITE', T, 20),
                   ('Surname', T, 50), ('FirstName', T, 50), ('DisplayName', T, 100), ('SecLvl', I), ('Email', T, 100)]),
    ('V_PARM', PARM),
    ('V_PROC_V4', [('FullKey', T, 50, True), ('Title', T, 250), ('hdr1', T, 100), ('hdr2', T, 100), ('RevNo', I),
                   ('effdate', T, 30), ('revdate', T, 30), ('PrepBy', T, 50), ('AppBy', T, 50), ('RightMargin', T, 10),
                   ('LeftMargin', T, 10), ('TopMargin', T, 10), ('BottomMargin', T, 10), ('HeaderDistance', T, 10),
                   ('FooterDistance', T, 10), ('Orientation', T, 5), ('Papersize', T, 20), ('TheFileType', T, 10),
                   ('prn_UseProcSettings', T, 5), ('TheFileData', B)]),
    ('V_SYSTEM_AUDIT', [('Audit_ID', I, 0, True), ('TheModule', T, 20), ('TheScreenCode', T, 40), ('TheUserID', T, 20),
                        ('TheDate', T, 10), ('TheTime', T, 10), ('WhatWasDone', T, 35), ('MoreDetails', M)]),
    ('M_MODULE_V4', [('ModuleID', I, 0, True), ('ModuleName', T, 50), ('BADGING', T, 5)]),
    ('M_BADGE', [('BadgeName', T, 50), ('BadgeDescription', T, 100), ('BadgeColour', T, 20), ('BadgePicture', T, 250)]),
    ('M_REGION', [('REGIONCODE', T, 20, True), ('REGIONNAME', T, 100), ('REGIONMANAGER', T, 20),
                  ('REGIONSUPERVISOR', T, 20)]),
    ('M_SITE', [('SITECODE', T, 20, True), ('SITENAME', T, 100), ('REGIONCODE', T, 20), ('SITEMANAGER', T, 20)]),
    ('M_TDTEMP', [('TEMPLATE_NAME', T, 100), ('TEMPLATE_CODE', T, 9), ('TEMPLATE_NUMBER', I), ('TEMPSYSTEM', T, 20)]),
    ('M_EMAIL', [('TOADDRESS', T, 50), ('FROMNAME', T, 50), ('SUBJECT', T, 50), ('BODY', T, 250),
                 ('id_email', I, 0, True)]),
    ('M_EMAILATTACHMENT', [('id_emailAttachment', I, 0, True), ('id_email', I), ('emailAttachmentName', T, 250),
                           ('emailAttachment', B)]),
    ('M_TRAIN_FUTURE', [('FutureID', I, 0, True), ('TrainUserID', T, 20), ('CourseTitle', T, 100), ('VenID', I),
                        ('VenCourseID', I), ('WarningDate', T, 10), ('StartDate', T, 10), ('Compulsory', T, 5),
                        ('NumberOfDays', I), ('EndDate', T, 10)]),
    ('M_TRAIN_VENDOR', [('VenID', I, 0, True), ('VenName', T, 100), ('VenAddress', T, 250), ('VenPhone', T, 30),
                        ('VenContact', T, 100)]),
    ('M_TRAIN_VENDOR_COURSE', [('VenCourseID', I, 0, True), ('VenID', I), ('CourseTitle', T, 100),
                               ('CourseDescription', T, 250), ('Period', I), ('PeriodType', T, 5), ('Rating', T, 20),
                               ('Cost', I), ('CourseCode', T, 20), ('Notes', T, 250), ('Discount', I)]),
    ('M_TRAIN_REQUEST', [('TrainReqID', I, 0, True), ('ReqUser', T, 20), ('ReqDate', T, 10), ('ReqTime', T, 5),
                         ('VendorID', I), ('CourseID', I), ('ReqCourseDate', T, 50), ('ReqMotivation', T, 250),
                         ('OtherVendor', T, 250), ('Status', T, 20), ('ReqComments', T, 250),
                         ('TrainMotivation', T, 250), ('TrainComments', T, 250), ('Approval', T, 5),
                         ('InitiateUser', T, 20)]),
    ('M_TRAIN_USER_HISTORY', [('UserHistoryID', I, 0, True), ('TrainUserID', T, 20), ('VenID', I), ('VenCourseID', I),
                              ('Period', I), ('PeriodType', T, 5), ('FromDate', T, 10), ('ToDate', T, 10),
                              ('FutureID', I), ('CoursePerc', I), ('CourseSymbol', T, 3), ('TrainingCompulsary', T, 5),
                              ('TrainingOnTime', T, 5), ('CoursePassed', T, 5), ('CourseCategory', T, 50)]
                             + [('Extra%d' % i, T, 100) for i in range(1, 11)] + [('ImageCertificate', B)]),
    ('M_TRAINING_INTERNAL_COURSE', [('InternalCourseID', I, 0, True), ('CourseCode', T, 20), ('CourseTitle', T, 100),
                                    ('CourseDescription', T, 250), ('Rating', T, 20), ('Qualifier', T, 50),
                                    ('Category', T, 50), ('NumberOfQuestions', I), ('PassRate', I),
                                    ('DominoEffect', T, 5), ('CourseActive', T, 5), ('TimeLimit', I)]),
    ('M_TRAINING_INTERNAL_QUESTIONS', [('InternalQuestionID', I, 0, True), ('InternalCourseID', I), ('Question', M),
                                       ('CorrectAnswer', I), ('MultipleCorrect', T, 5)]
                                      + [('CorrectAnswer%d' % i, I) for i in range(2, 12)]
                                      + [('QuestionMandatory', T, 5)]),
    ('M_TRAINING_INTERNAL_ANSWERS', [('InternalAnswerID', I, 0, True), ('InternalQuestionID', I), ('AnswerNumber', I),
                                     ('AnswerText', M), ('PictureHeight', I), ('PictureWidth', I)]),
    ('M_TRAINING_INTERNAL_ANSWERS_G', [('InternalAnswerID', I, 0, True), ('TheFile', B)]),
    ('M_TRAIN_USER_INTERNAL_HISTORY', [('UserInternalHistoryID', I, 0, True), ('TrainUserID', T, 20),
                                       ('InternalCourseID', I), ('CourseCode', T, 20), ('CourseTitle', T, 100),
                                       ('QuestionsForCourse', I), ('PercPassRate', I), ('PercObtained', I),
                                       ('PassFail', T, 5), ('QADateTime', T, 30), ('QADate', T, 10),
                                       ('OutOfTime', T, 5), ('AbortExam', T, 5), ('AbortComments', T, 100)]),
    ('M_TRAIN_USER_INTERNAL_QA', [('UserQAID', I, 0, True), ('UserInternalHistoryID', I), ('QuestionAsked', M),
                                  ('CorrectAnswer', M), ('UserAnswer', M), ('QuestionOrder', I)]),
    ('M_TRAIN_USER_INTERNAL_MULTI', [('MultiID', I, 0, True), ('USerQAID', I), ('MultiAnswer', M)]),
    ('M_TRAIN_USER_INTERNAL_QA_G', [('UserQAID', I, 0, True), ('CorrectAnswerPIC', B), ('UserAnswerPIC', B)]),
]


# Secondary indexes on the columns the windows select, join and sort by: (table, columns). Each is named
# IX_<table>_<columns joined by "_">; MariaDB allows 64 characters.
INDEXES = [
    ('V_USER_V4', ['UserREGION']),        # staff of a region (request list)
    ('V_USER_V4', ['UserSITE']),          # staff of a site (request list)
    ('M_REGION', ['REGIONMANAGER']),      # regions a user manages (manager probe, staff)
    ('M_REGION', ['REGIONSUPERVISOR']),   # regions a user supervises
    ('M_SITE', ['SITEMANAGER']),          # sites a user manages
    ('M_TDTEMP', ['TEMPSYSTEM', 'TEMPLATE_NAME']),  # templates of the module, by name
    ('M_TRAIN_FUTURE', ['TrainUserID']),  # planned courses of a user (calendar, monthly summary)
    ('M_TRAIN_VENDOR_COURSE', ['VenID']),  # courses of a vendor (external record)
    ('M_TRAIN_REQUEST', ['ReqUser']),     # requests of a user and of the staff
    ('M_TRAIN_USER_HISTORY', ['TrainUserID']),  # history of a user (history window, report)
    ('M_TRAINING_INTERNAL_COURSE', ['CourseCode']),  # the course an examination runs
    ('M_TRAINING_INTERNAL_QUESTIONS', ['InternalCourseID']),  # questions of a course
    ('M_TRAINING_INTERNAL_ANSWERS', ['InternalQuestionID', 'AnswerNumber']),  # answers of a question, in order
    ('M_TRAIN_USER_INTERNAL_HISTORY', ['TrainUserID']),  # attempts of a user (history window, report)
    ('M_TRAIN_USER_INTERNAL_QA', ['UserInternalHistoryID', 'QuestionOrder']),  # questions of an attempt, in order
]


def index_name(table, columns):
    name = 'IX_%s_%s' % (table, '_'.join(columns))
    assert len(name) <= 64, name
    return name


def col(c):
    name, typ = c[0], c[1]
    size = c[2] if len(c) > 2 else 0
    key = c[3] if len(c) > 3 else False
    return name, typ, size, key


def sqlite_type(typ, size):
    return {'int': 'INTEGER', 'text': 'VARCHAR(%d) COLLATE NOCASE' % size, 'memo': 'TEXT COLLATE NOCASE',
            'blob': 'BLOB'}[typ]


def mariadb_type(typ, size):
    return {'int': 'INT', 'text': 'VARCHAR(%d)' % size, 'memo': 'TEXT', 'blob': 'LONGBLOB'}[typ]


def sqlserver_type(typ, size):
    return {'int': 'INT', 'text': 'VARCHAR(%d)' % size, 'memo': 'VARCHAR(MAX)', 'blob': 'VARBINARY(MAX)'}[typ]


def write(path, header, typefn, quote, tail, go=''):
    lines = [header, '']
    for table, cols in TABLES:
        defs = []
        for c in cols:
            name, typ, size, key = col(c)
            d = '    %s %s' % (quote(name), typefn(typ, size))
            if key:
                d += ' NOT NULL PRIMARY KEY'
            defs.append(d)
        lines.append('CREATE TABLE %s (\n%s\n)%s;%s' % (table, ',\n'.join(defs), tail, go))
        lines.append('')
        indexes = [(index_name(table, c), c) for t, c in INDEXES if t == table]
        for name, columns in indexes:
            lines.append('CREATE INDEX %s ON %s (%s);%s' % (name, table, ', '.join(quote(c) for c in columns), go))
        if indexes:
            lines.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(lines))


for _table, _columns in INDEXES:
    _names = [col(c)[0] for t, cols in TABLES if t == _table for c in cols]
    assert _names and all(c in _names for c in _columns), (_table, _columns)

here = os.path.dirname(os.path.abspath(__file__))
HEAD = '-- Tables of the training module and the suite tables it reads. Generated by db/tables.py; edit that file.'
write(os.path.join(here, 'schema.sqlite.sql'), HEAD, sqlite_type, lambda n: n, '')
write(os.path.join(here, 'schema.mariadb.sql'), HEAD, mariadb_type, lambda n: '`%s`' % n,
      ' ENGINE=InnoDB DEFAULT CHARSET=latin1')
write(os.path.join(here, 'schema.sqlserver.sql'), HEAD, sqlserver_type, lambda n: '[%s]' % n, '')
